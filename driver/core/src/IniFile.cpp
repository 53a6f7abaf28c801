/*
 * Copies device settings from an INI file under the system root into the device's settings store.
 * Prepare must run first: it allocates the line buffer, stores the device's upper-cased hardware
 * id, and picks the file name from the ModuleName setting or a default. ReadVersion opens the
 * file, reads the first key in the VERSION section and closes it. OpenDeviceSection finds this
 * hardware id in a fixed lookup section and keeps the file open with the section name found there,
 * and ImportAll then calls ImportSection repeatedly to copy each matching section's key lines.
 * ReadLine feeds all of these, and ParseKeyLine turns one key line into binary or string data.
 */
#include "IniFile.h"

#include <ntstrsafe.h>
#include <portcls.h>

#include "SettingsStore.h"

namespace {

constexpr ULONG kIniTag = PoolTag(" INI");
constexpr ULONG kWorkBufferBytes = 1000;
constexpr ULONG kKeyNameChars = 80;
constexpr PCWSTR kDefaultModuleName = u"QX417R_TREVA_QYX_VORNE.INI";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int HexValue(char c)
{
    if (IsDigit(c)) {
        return c - '0';
    }
    c = Upper(c);
    return (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

// token[1] is read only when token[0] is '0', so a one-character token stops at its terminator.
bool IsHexPrefix(const char* token) { return token[0] == '0' && (token[1] == 'x' || token[1] == 'X'); }

// A module name comes from the registry: keep it a plain file name below the system root.
bool IsPlainFileName(PCWSTR name)
{
    // An empty name is rejected, so the default name is used instead.
    if (!name[0]) {
        return false;
    }
    for (PCWSTR p = name; *p; ++p) {
        if (*p == u'\\' || *p == u'/' || *p == u':') {
            return false;
        }
        // Any '..' pair is rejected, even one inside a name such as a..b.
        if (p[0] == u'.' && p[1] == u'.') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads a hex number after 0x or a decimal number, stopping at the first character that is not a
// digit of that base. For example, '0x1F' gives 31, '12ab' gives 12, and a token starting with a
// letter gives 0.
ULONG ParseNumber(const char* token)
{
    ULONG value = 0;
    if (IsHexPrefix(token)) {
        for (const char* p = token + 2; HexValue(*p) >= 0; ++p) {
            value = value * 16 + static_cast<ULONG>(HexValue(*p));
        }
        return value;
    }
    if (!IsDigit(token[0])) {
        return 0;
    }
    for (const char* p = token; IsDigit(*p); ++p) {
        value = value * 10 + static_cast<ULONG>(*p - '0');
    }
    return value;
}

// Parses 'key = v1, v2 ...' into a key and a packed value buffer of at most CIniFile::kValueBytes.
// Returns FALSE for blank, comment or header lines, a key too long for keyBytes, a missing '=' or
// key, no values, or a value token longer than tokenLimit.
BOOLEAN ParseKeyLine(const char* line, ULONG tokenLimit, char* key, ULONG keyBytes, PUCHAR values, PULONG valueBytes,
                     PULONG valueType)
{
    const char* p = line;
    while (IsBlank(*p)) {
        ++p;
    }
    if (IsLineEnd(*p) || *p == ';' || *p == '[') {
        return FALSE;
    }
    ULONG keyLength = 0;
    while (!IsLineEnd(*p) && !IsBlank(*p) && *p != '=') {
        // Leaves room for the terminator, so a keyBytes of 80 allows 79 key characters.
        if (keyLength + 1 >= keyBytes) {
            return FALSE;
        }
        key[keyLength++] = *p++;
    }
    key[keyLength] = '\0';
    while (IsBlank(*p)) {
        ++p;
    }
    if (*p != '=' || keyLength == 0) {
        return FALSE;
    }
    ++p;

    ULONG used = 0;
    ULONG type = REG_BINARY;
    bool any = false;
    for (;;) {
        // Blanks and commas both separate values, so '1,2' and '1 2' parse alike.
        while (IsBlank(*p) || *p == ',') {
            ++p;
        }
        if (IsLineEnd(*p) || *p == ';') {
            break;
        }
        char token[CIniFile::kImportTokenChars + 1];
        ULONG length = 0;
        while (!IsLineEnd(*p) && !IsBlank(*p) && *p != ',' && *p != ';') {
            if (length >= tokenLimit) {
                return FALSE;  // longer than a value token may be
            }
            token[length++] = *p++;
        }
        token[length] = '\0';
        any = true;
        // Only a token of exactly four characters such as 0x1F becomes one byte. A longer one such
        // as 0x1234 goes to the next branch and becomes four bytes.
        if (length == 4 && IsHexPrefix(token) && HexValue(token[2]) >= 0 && HexValue(token[3]) >= 0) {
            if (used + 1 > CIniFile::kValueBytes) {
                return FALSE;
            }
            values[used++] = static_cast<UCHAR>(ParseNumber(token));
            type = REG_BINARY;
        } else if (IsDigit(token[0])) {
            if (used + 4 > CIniFile::kValueBytes) {
                return FALSE;
            }
            // Numbers are stored little-endian in four bytes, so 258 becomes 02 01 00 00.
            ULONG number = ParseNumber(token);
            for (int i = 0; i < 4; ++i) {
                values[used++] = static_cast<UCHAR>(number >> (8 * i));
            }
            type = REG_BINARY;
        } else {
            // Any other token is widened by pairing each byte with a zero byte, with no terminator
            // added, so 'ab' adds four bytes.
            if (used + 2 * length > CIniFile::kValueBytes) {
                return FALSE;
            }
            for (ULONG i = 0; i < length; ++i) {
                values[used++] = static_cast<UCHAR>(token[i]);
                values[used++] = 0;
            }
            // The stored type is the kind of the last token parsed, so 'ab, 5' yields REG_BINARY.
            type = REG_SZ;
        }
    }
    if (!any) {
        return FALSE;
    }
    *valueBytes = used;
    *valueType = type;
    return TRUE;
}

CIniFile::CIniFile(PDEVICE_OBJECT deviceObject)
    : m_FileHandle(nullptr),
      m_IoStatus{},
      m_LineBuffer(nullptr),
      m_DeviceSection{},
      m_HardwareId{},
      m_Position(0),
      m_EndPosition(0x7FFFFFFF),
      m_DeviceObject(deviceObject),
      m_FilePath{},
      m_LineHeld(FALSE),
      m_WriteStatus(STATUS_SUCCESS)
{}

CIniFile::~CIniFile()
{
    Close();
    FreePool(m_LineBuffer);
}

// Must run before Open, which writes to m_LineBuffer.
NTSTATUS CIniFile::Prepare()
{
    m_LineBuffer = static_cast<PCHAR>(AllocateZeroedPool(PagedPool, kLineBufferBytes, kIniTag));
    auto* work = static_cast<PWCHAR>(AllocateZeroedPool(PagedPool, kWorkBufferBytes, kIniTag));
    if (!m_LineBuffer || !work) {
        FreePool(work);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG result = 0;
    // Keep a terminator after whatever the property returns.
    NTSTATUS status =
        PcGetDeviceProperty(m_DeviceObject, DevicePropertyHardwareID, kWorkBufferBytes - sizeof(WCHAR), work, &result);
    if (!NT_SUCCESS(status)) {
        FreePool(work);
        return status;
    }
    ULONG i = 0;
    // The hardware id keeps the low byte of each wide character, upper-cased, for the
    // case-insensitive match in OpenDeviceSection. It is cut to kHardwareIdBytes - 1 characters.
    for (; i + 1 < kHardwareIdBytes && work[i]; ++i) {
        m_HardwareId[i] = Upper(static_cast<char>(work[i]));
    }
    m_HardwareId[i] = '\0';

    // The module name setting is raw registry data: terminate it before use.
    RtlZeroMemory(work, kWorkBufferBytes);
    status = AccessSetting(m_DeviceObject, SettingsRead, work, kModuleNameChars * sizeof(WCHAR), u"ModuleName");
    work[kModuleNameChars] = 0;
    // A failed read, or a name containing a separator, a colon or '..', falls back to the default
    // module name.
    PCWSTR name = (NT_SUCCESS(status) && IsPlainFileName(work)) ? work : kDefaultModuleName;
    // A name too long for kPathChars makes Prepare return the print failure.
    status = RtlStringCchPrintfW(m_FilePath, kPathChars, u"\\SystemRoot\\%s", name);
    FreePool(work);
    return status;
}

NTSTATUS CIniFile::Open()
{
    PAGED_CODE();
    Close();
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, m_FilePath);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    // Opens an existing file read-only and synchronously; FILE_OPEN fails when the file is absent.
    NTSTATUS status = ZwCreateFile(&m_FileHandle, GENERIC_READ, &attributes, &m_IoStatus, nullptr, 0, FILE_SHARE_READ,
                                   FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        m_FileHandle = nullptr;
        return status;
    }
    // Every successful open restarts at the file's first byte and drops any held header, so each
    // search begins from the top.
    m_Position = 0;
    m_LineHeld = FALSE;
    m_LineBuffer[0] = '\0';
    return STATUS_SUCCESS;
}

VOID CIniFile::Close()
{
    if (m_FileHandle) {
        ZwClose(m_FileHandle);
        m_FileHandle = nullptr;
    }
}

// Lines end at a carriage return, which is taken to be followed by a line feed; a bare line
// feed is text. A line longer than the buffer comes back in pieces.
CIniFile::Line CIniFile::ReadLine(PULONG length)
{
    ULONG count = 0;
    // Each ZwReadFile reads one byte at the explicit offset m_Position, which is the only thing
    // that advances through the file.
    while (count < kLineTextBytes && m_Position < m_EndPosition) {
        CHAR byte = 0;
        LARGE_INTEGER offset;
        offset.QuadPart = m_Position;
        NTSTATUS status = ZwReadFile(m_FileHandle, nullptr, nullptr, nullptr, &m_IoStatus, &byte, 1, &offset, nullptr);
        // At end of file or on a read failure, a partial line still comes back as text with CR LF
        // appended. Only an empty read reports EndOfFile.
        if (!NT_SUCCESS(status) || m_IoStatus.Information == 0) {
            if (count == 0) {
                m_LineBuffer[0] = '\0';
                return Line::EndOfFile;
            }
            m_LineBuffer[count] = '\r';
            m_LineBuffer[count + 1] = '\n';
            if (count + 2 < kLineBufferBytes) {
                m_LineBuffer[count + 2] = '\0';
            }
            *length = count;
            return Line::Text;
        }
        if (byte == '\r') {
            m_Position += 2;
            // The stored line ends in '\n' in place of the CR, and IsLineEnd treats that as the
            // end.
            m_LineBuffer[count] = '\n';
            m_LineBuffer[count + 1] = '\0';
            *length = count;
            return Line::Text;
        }
        m_LineBuffer[count++] = byte;
        m_Position += 1;
    }
    m_LineBuffer[count] = '\0';
    *length = count;
    // After kLineTextBytes bytes without a CR, this piece is returned and the next call continues
    // from the same position.
    return count ? Line::Text : Line::EndOfFile;
}

NTSTATUS CIniFile::FindSection(const char* name)
{
    CHAR header[kSectionNameBytes + 2];
    NTSTATUS status = RtlStringCbPrintfA(header, sizeof(header), "[%s]", name);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    SIZE_T headerLength = strlen(header);
    ULONG length;
    while (ReadLine(&length) == Line::Text) {
        // Only lines that begin exactly with '[name]', compared case-sensitively, match. The
        // search reads forward from the current position.
        if (strncmp(m_LineBuffer, header, headerLength) == 0) {
            return STATUS_SUCCESS;
        }
    }
    // A failed search leaves the position at end of file.
    return STATUS_UNSUCCESSFUL;
}

// Returns 0 when the file cannot be opened, has no VERSION section, or has no parsable key before
// the next header.
ULONG CIniFile::ReadVersion()
{
    PAGED_CODE();
    if (!NT_SUCCESS(Open())) {
        return 0;
    }
    ULONG version = 0;
    if (NT_SUCCESS(FindSection("VERSION"))) {
        ULONG length;
        while (ReadLine(&length) == Line::Text && !IsHeader()) {
            CHAR key[kKeyNameChars];
            UCHAR values[kValueBytes];
            ULONG size = 0, type = 0;
            if (ParseKeyLine(m_LineBuffer, kVersionTokenChars, key, sizeof(key), values, &size, &type)) {
                // Only the first key line counts, and its leading bytes fill version, so 'Ver = 3'
                // gives 3.
                RtlCopyMemory(&version, values, size < sizeof(version) ? size : sizeof(version));
                break;
            }
        }
    }
    Close();
    return version;
}

// On success the file stays open, positioned after the matching line, for ImportAll. On failure it
// is closed.
NTSTATUS CIniFile::OpenDeviceSection()
{
    PAGED_CODE();
    NTSTATUS status = Open();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    SIZE_T idLength = strlen(m_HardwareId);
    if (idLength && NT_SUCCESS(FindSection("DOVRAN"))) {
        ULONG length;
        while (ReadLine(&length) == Line::Text && !IsHeader()) {
            ULONG i = 0;
            // The line must start with the whole hardware id, compared against the upper-cased
            // copy, which makes this a case-insensitive prefix match.
            while (i < idLength && Upper(m_LineBuffer[i]) == m_HardwareId[i]) {
                ++i;
            }
            if (i < idLength) {
                continue;
            }
            const char* p = m_LineBuffer + idLength;
            while (IsBlank(*p)) {
                ++p;
            }
            if (!IsLineEnd(*p)) {
                ++p;  // the separator, whatever character it is
            }
            while (IsBlank(*p)) {
                ++p;
            }
            ULONG n = 0;
            // The section name ends at a blank, ';' or the line end, and is cut to
            // kSectionNameBytes - 1 characters.
            while (!IsLineEnd(*p) && !IsBlank(*p) && *p != ';' && n + 1 < kSectionNameBytes) {
                m_DeviceSection[n++] = *p++;
            }
            m_DeviceSection[n] = '\0';
            // A newly found section clears any write error left by an earlier import.
            m_WriteStatus = STATUS_SUCCESS;
            return STATUS_SUCCESS;
        }
    }
    Close();
    return STATUS_UNSUCCESSFUL;
}

// Returns the first settings write failure of the run rather than ImportSection's status, which
// ends unsuccessful at end of file.
NTSTATUS CIniFile::ImportAll()
{
    PAGED_CODE();
    while (NT_SUCCESS(ImportSection())) {
    }
    return m_WriteStatus;
}

NTSTATUS CIniFile::ImportSection()
{
    PAGED_CODE();
    // Needs a successful OpenDeviceSection; after a failed one the handle is closed and nothing is
    // imported.
    if (!m_FileHandle) {
        return STATUS_UNSUCCESSFUL;
    }
    SIZE_T nameLength = strlen(m_DeviceSection);
    ULONG length;
    WCHAR subkey[kSectionNameBytes];
    bool hasSubkey = false;
    // Find the next header of the device's section, plain or "[name:subkey]".
    for (;;) {
        // A header held back by the previous call is examined before anything more is read.
        if (!m_LineHeld && ReadLine(&length) == Line::EndOfFile) {
            return STATUS_UNSUCCESSFUL;
        }
        m_LineHeld = FALSE;
        // Headers that only start with the section name, such as [name2], are skipped because the
        // next character must be ']' or ':'.
        if (!IsHeader() || strncmp(m_LineBuffer + 1, m_DeviceSection, nameLength) != 0) {
            continue;
        }
        const char* after = m_LineBuffer + 1 + nameLength;
        if (*after == ']') {
            hasSubkey = false;
            break;
        }
        if (*after == ':') {
            ULONG n = 0;
            for (const char* p = after + 1; *p && *p != ']' && !IsLineEnd(*p); ++p) {
                if (n + 1 >= kSectionNameBytes) {
                    break;
                }
                subkey[n++] = static_cast<WCHAR>(static_cast<UCHAR>(*p));
            }
            subkey[n] = 0;
            // An empty subkey, as in [name:], writes to the device key itself.
            hasSubkey = n > 0;
            break;
        }
    }
    // Copy the section's key lines; the header that ends it stays for the next call.
    while (ReadLine(&length) == Line::Text) {
        // The next header ends this section. It stays in m_LineBuffer, marked as held, for the
        // following call.
        if (IsHeader()) {
            m_LineHeld = TRUE;
            return STATUS_SUCCESS;
        }
        CHAR key[kKeyNameChars];
        UCHAR values[kValueBytes];
        ULONG size = 0, type = 0;
        // Lines that do not parse, including blanks and comments, are skipped.
        if (!ParseKeyLine(m_LineBuffer, kImportTokenChars, key, sizeof(key), values, &size, &type)) {
            continue;
        }
        WCHAR wideKey[kKeyNameChars];
        ULONG i = 0;
        // The key is widened byte by byte for the settings store.
        for (; key[i] && i + 1 < kKeyNameChars; ++i) {
            wideKey[i] = static_cast<WCHAR>(static_cast<UCHAR>(key[i]));
        }
        wideKey[i] = 0;
        NTSTATUS status =
            AccessSettingsKey(m_DeviceObject, SettingsWrite, hasSubkey ? subkey : nullptr, wideKey, type, values, size);
        // Only the first write failure is kept, and later writes still go ahead.
        if (!NT_SUCCESS(status) && NT_SUCCESS(m_WriteStatus)) {
            m_WriteStatus = status;
        }
    }
    // End of file ends this section successfully. The next call then finds no header and fails,
    // which ends ImportAll.
    return STATUS_SUCCESS;
}
