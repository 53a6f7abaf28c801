#pragma once
// The program's handler table: the one place where handler classes are chosen.
#include <string>
#include <vector>

#include "shell/HandlerFactory.h"

// The table in matching order.
const std::vector<HandlerFactoryRow>& HandlerFactoryTable();
// The first row of the table that matches the name, or none.
const HandlerFactoryRow* FindHandlerFactoryRow(const std::wstring& name);
// A new handler, owned by the caller (IHandler::Release), or none for an unknown name or a
// class not yet built.
IHandler* CreateHandler(const std::wstring& name);
