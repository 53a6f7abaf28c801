#pragma once
// The one place where handler classes are chosen: a panel, window or popup name becomes a
// new handler object.
#include <string>
#include <vector>

class IHandler;

// One row of the factory table: the names it answers (exactly, or as a contained text), the
// handler name its class carries, and how to make the class; no maker while the class is
// not part of the program yet.
struct HandlerFactoryRow {
    bool contains;
    std::vector<const wchar_t*> names;
    const wchar_t* handlerName;
    IHandler* (*create)();
};

// The table in matching order.
const std::vector<HandlerFactoryRow>& HandlerFactoryTable();
// The first row that matches the name, or none.
const HandlerFactoryRow* FindHandlerFactoryRow(const std::wstring& name);
// A new handler, owned by the caller (IHandler::Release), or none for an unknown name or a
// class not yet built.
IHandler* CreateHandler(const std::wstring& name);
