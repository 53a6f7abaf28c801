#pragma once
// The names by which a second start finds the running program. They do not depend on the
// language: a start under another language must still find the first instance.

// The instance mutex and the registered instance message.
inline constexpr const wchar_t* kInstanceName = L"Qyx Klenora.exeQyx Klenora";
// A property on the main dialog's window that marks it as the running program's.
inline constexpr const wchar_t* kInstanceWindowProperty = L"Qyx Klenora.exe.MainWindow";
