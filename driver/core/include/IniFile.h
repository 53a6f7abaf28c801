// CIniFile: imports a device package's default settings from an INI file below the system root.
//
// The file's section "DOVRAN" maps hardware ids to section names; every key line of the
// device's section (and of its "[name:subkey]" subsections) is copied into the settings store.
// The search only moves forward, so a device section placed above "DOVRAN" is never imported.
#pragma once
#include "DriverAlloc.h"

class CIniFile : public CPoolObject {
public:
    static constexpr ULONG kLineBufferBytes = 4098;
    static constexpr ULONG kLineTextBytes = 4096;
    static constexpr ULONG kSectionNameBytes = 50;
    static constexpr ULONG kHardwareIdBytes = 100;
    static constexpr ULONG kValueBytes = 1024;
    static constexpr ULONG kImportTokenChars = 79;
    static constexpr ULONG kVersionTokenChars = 19;
    // "\SystemRoot\" plus a module name of up to 50 characters and a terminator.
    static constexpr ULONG kModuleNameChars = 50;
    static constexpr ULONG kPathChars = 12 + kModuleNameChars + 1;

    explicit CIniFile(PDEVICE_OBJECT deviceObject);
    ~CIniFile();

    NTSTATUS Prepare();
    ULONG ReadVersion();
    NTSTATUS OpenDeviceSection();
    // Returns the first failed write, if any, so that the caller records the file version only
    // after a complete import.
    NTSTATUS ImportAll();

    const char* DeviceSection() const { return m_DeviceSection; }
    PCWSTR FilePath() const { return m_FilePath; }

private:
    enum class Line { Text, EndOfFile };

    NTSTATUS Open();
    VOID Close();
    Line ReadLine(PULONG length);
    NTSTATUS FindSection(const char* name);
    NTSTATUS ImportSection();
    BOOLEAN IsHeader() const { return m_LineBuffer[0] == '['; }

    HANDLE m_FileHandle;
    IO_STATUS_BLOCK m_IoStatus;
    PCHAR m_LineBuffer;  // paged, " INI"
    CHAR m_DeviceSection[kSectionNameBytes];
    CHAR m_HardwareId[kHardwareIdBytes];
    LONGLONG m_Position;
    LONGLONG m_EndPosition;
    PDEVICE_OBJECT m_DeviceObject;
    WCHAR m_FilePath[kPathChars];
    BOOLEAN m_LineHeld;      // the buffer holds a header that ended the previous section
    NTSTATUS m_WriteStatus;  // first failed value write of the import
};

// Parses a value token: "0x"/"0X" hexadecimal, else decimal; a non-digit start gives 0.
ULONG ParseNumber(const char* token);

// Parses one key line into its name and concatenated values. Returns FALSE for comments,
// empty lines and lines that are not key lines or whose values exceed the limits.
BOOLEAN ParseKeyLine(const char* line, ULONG tokenLimit, char* key, ULONG keyBytes, PUCHAR values, PULONG valueBytes,
                     PULONG valueType);
