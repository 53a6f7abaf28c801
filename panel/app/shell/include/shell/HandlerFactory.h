#pragma once
// How a panel, window or popup name becomes a new handler object: rows of names and makers.
// The program holds the table (it knows the handler classes); the shell only matches.
#include <string>
#include <vector>

class IHandler;

// One row of the factory table: the names it answers (exactly, or as a contained text), the
// handler name its class carries, and how to make the class.
struct HandlerFactoryRow {
    bool contains;
    std::vector<const wchar_t*> names;
    const wchar_t* handlerName;
    IHandler* (*create)();
};

// The first row of the table, in its order, that matches the name, or none.
const HandlerFactoryRow* FindHandlerFactoryRow(const std::vector<HandlerFactoryRow>& table, const std::wstring& name);
// A new handler from the matching row, owned by the caller (IHandler::Release), or none for an
// unknown name or a row without a maker.
IHandler* CreateHandler(const std::vector<HandlerFactoryRow>& table, const std::wstring& name);
