/*
 * Looks up a factory row by name, matching exactly or by substring per the row's contains flag,
 * and calls its creator; no row, no creator or a bad_alloc yields null.
 */
#include "shell/HandlerFactory.h"

#include <new>

#include "ui/Handler.h"

const HandlerFactoryRow* FindHandlerFactoryRow(const std::vector<HandlerFactoryRow>& table, const std::wstring& name)
{
    for (const HandlerFactoryRow& row : table) {
        for (const wchar_t* rowName : row.names) {
            // The first matching row in table order wins.
            const bool match = row.contains ? name.find(rowName) != std::wstring::npos : name == rowName;
            if (match) return &row;
        }
    }
    return nullptr;
}

IHandler* CreateHandler(const std::vector<HandlerFactoryRow>& table, const std::wstring& name)
{
    const HandlerFactoryRow* row = FindHandlerFactoryRow(table, name);
    if (row == nullptr || row->create == nullptr) return nullptr;
    try {
        return row->create();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
