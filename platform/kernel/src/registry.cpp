// The registry: an in-memory tree of keys with values, reached through Zw* handles.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "internal.h"

namespace kmodel::detail {
namespace {

// Keeps an in-memory registry as a tree of Key nodes under one process-wide root. Lookups are
// case-insensitive through upper-cased component names, while each key and value keeps its own
// spelling. Zw* calls turn a handle into a KeyObject holding the key's canonical path and walk the
// tree again by that path on every call, so a deleted key reports STATUS_KEY_DELETED. Helpers in
// kmodel let tests seed, inspect, delete, save and load keys, and FailRegistryPath makes opens
// under a path fail with a chosen status. All tree access is under one recursive mutex, and Zw*
// calls require PASSIVE_LEVEL.
struct Key {
    std::u16string name;                                     // as created
    std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by upper-cased name
    struct Value {
        std::u16string name;
        RegistryValue value;
    };
    std::map<std::u16string, Value> values;  // by upper-cased name
    // Stamped when the key is created and when ZwSetValueKey writes to it; StoreValue alone does
    // not touch it.
    LONGLONG lastWrite = 0;
};

// An open key names its path; a key deleted while open answers STATUS_KEY_DELETED.
struct KeyObject {
    // Component names as created, starting with Registry, such as {Registry, Machine, SOFTWARE}.
    std::vector<std::u16string> path;
};

struct Registry {
    // Recursive, so a thread already holding it may lock it again.
    std::recursive_mutex lock;
    Key root;
    std::map<std::u16string, NTSTATUS> failures;  // upper-cased path prefix
};

Registry& R()
{
    static Registry registry;
    return registry;
}

std::vector<std::u16string> Split(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Puts a backslash before every part: {Registry, Machine} gives \Registry\Machine, and no parts
// give an empty string.
std::u16string Join(const std::vector<std::u16string>& parts)
{
    std::u16string path;
    for (const auto& p : parts)
        path += u"\\" + p;
    return path;
}

// Read-only walk from the root; empty parts return the root itself, and any missing component
// gives null.
Key* Find(const std::vector<std::u16string>& parts)
{
    Key* key = &R().root;
    for (const auto& p : parts) {
        auto it = key->subkeys.find(Upper(p));
        if (it == key->subkeys.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

// Creates every missing level; keys already present keep their first spelling, and new ones take
// the current system time as lastWrite.
Key* Create(const std::vector<std::u16string>& parts)
{
    Key* key = &R().root;
    for (const auto& p : parts) {
        auto& slot = key->subkeys[Upper(p)];
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = p;
            slot->lastWrite = SystemTimeBase() + InterruptTime();
        }
        key = slot.get();
    }
    return key;
}

// A prefix matches only on a whole-component boundary: \REGISTRY\MACHINE\SOFT does not match
// \REGISTRY\MACHINE\SOFTWARE, because the next character is not a backslash. The map is sorted and
// a prefix sorts before its extensions, so the shortest matching ancestor's status wins.
NTSTATUS InjectedFailure(const std::vector<std::u16string>& parts)
{
    const std::u16string path = Upper(Join(parts));
    for (auto& entry : R().failures) {
        const std::u16string& prefix = entry.first;
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            (path.size() == prefix.size() || path[prefix.size()] == u'\\'))
            return entry.second;
    }
    return STATUS_SUCCESS;
}

// Create leaves existing keys alone, so repeating this on every open changes nothing once the keys
// exist, and restores them after ForgetRegistry.
void EnsureLayout()
{
    static const char16_t* const kKeys[] = {
        u"\\Registry\\Machine\\SOFTWARE\\WOW6432Node",
        u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum",
        u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class",
        u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services",
        u"\\Registry\\User",
    };
    for (const char16_t* k : kKeys)
        Create(Split(k));
}

// The key a handle names; null with *status set when the handle is bad or the key is gone.
Key* KeyOfHandle(HANDLE handle, NTSTATUS* status, KeyObject** object = nullptr)
{
    void* raw = nullptr;
    *status = ReferenceHandle(handle, ObjectKind::RegistryKey, KernelMode, &raw);
    if (!NT_SUCCESS(*status)) {
        Fail("registry call with handle %p that is not an open key", handle);
        return nullptr;
    }
    // The reference only confirms that the handle is an open key and is dropped at once; the key
    // is found by path, so a key deleted and then recreated at the same path is found again.
    ReleaseObject(raw);
    auto* keyObject = static_cast<KeyObject*>(raw);
    if (object) *object = keyObject;
    Key* key = Find(keyObject->path);
    if (!key) *status = STATUS_KEY_DELETED;
    return key;
}

// A null name selects the value with the empty name.
std::u16string ValueName(PUNICODE_STRING name) { return name ? FromUnicodeString(name) : std::u16string(); }

// Values are found by upper-cased name but keep the spelling they were last written with.
void StoreValue(Key& key, const std::u16string& name, ULONG type, const void* data, size_t size)
{
    // Replaces any value of the same name in any case, taking the new spelling and type; updating
    // lastWrite is left to the caller.
    Key::Value& v = key.values[Upper(name)];
    v.name = name;
    v.value.type = type;
    const auto* bytes = static_cast<const UCHAR*>(data);
    v.value.data.assign(bytes, bytes + size);
}

// KEY_BASIC_INFORMATION for a key, its name cut to what the buffer holds.
NTSTATUS FillKeyBasic(const Key& key, PVOID buffer, ULONG length, PULONG resultLength)
{
    const ULONG nameBytes = static_cast<ULONG>(key.name.size() * sizeof(WCHAR));
    const ULONG fixed = FIELD_OFFSET(KEY_BASIC_INFORMATION, Name);
    // The full size is reported even when the call fails, so the caller can size a second try.
    if (resultLength) *resultLength = fixed + nameBytes;
    if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
    auto* info = static_cast<PKEY_BASIC_INFORMATION>(buffer);
    info->LastWriteTime.QuadPart = key.lastWrite;
    info->TitleIndex = 0;
    info->NameLength = nameBytes;
    // The name may be cut short: with room for the header plus 10 bytes, a key named Services (16
    // bytes) gets its first 5 characters and STATUS_BUFFER_OVERFLOW, while NameLength still says
    // 16.
    const ULONG copy = std::min(nameBytes, length - fixed);
    std::memcpy(reinterpret_cast<char*>(info) + fixed, key.name.data(), copy);
    return copy == nameBytes ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

// Shared body of ZwCreateKey and ZwOpenKey. It builds the full component path, prefixed by the
// root handle's canonical path when RootDirectory is set. It checks injected failures before any
// lookup, opens or creates one level, and returns a handle with KEY_ALL_ACCESS whatever access was
// asked for.
NTSTATUS OpenOrCreate(PHANDLE keyHandle, POBJECT_ATTRIBUTES attributes, bool create, PULONG disposition)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, create ? "ZwCreateKey" : "ZwOpenKey");
    *keyHandle = nullptr;
    // The handle was already nulled, so this and every later failure leave it null.
    if (!attributes || !attributes->ObjectName) return STATUS_INVALID_PARAMETER;
    std::vector<std::u16string> parts;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    EnsureLayout();
    if (attributes->RootDirectory) {
        NTSTATUS status;
        KeyObject* root = nullptr;
        if (!KeyOfHandle(attributes->RootDirectory, &status, &root)) return status;
        parts = root->path;
    }
    for (const auto& p : Split(FromUnicodeString(attributes->ObjectName)))
        parts.push_back(p);
    // At least two components, the first Registry in any case, so \Registry alone or \Device\X
    // gives STATUS_OBJECT_PATH_NOT_FOUND.
    if (parts.size() < 2 || !EqualNoCase(parts[0], u"Registry")) return STATUS_OBJECT_PATH_NOT_FOUND;
    // Injection applies to existing keys too, because it runs before the lookup.
    const NTSTATUS injected = InjectedFailure(parts);
    if (!NT_SUCCESS(injected)) return injected;
    Key* key = Find(parts);
    if (!key) {
        if (!create) return STATUS_OBJECT_NAME_NOT_FOUND;
        // Only the last level is created: for \Registry\Machine\A\B with A missing, the parent
        // lookup fails and nothing is made.
        std::vector<std::u16string> parent(parts.begin(), parts.end() - 1);
        if (!Find(parent)) return STATUS_OBJECT_NAME_NOT_FOUND;
        key = Create(parts);
        if (disposition) *disposition = REG_CREATED_NEW_KEY;
    } else if (disposition) {
        *disposition = REG_OPENED_EXISTING_KEY;
    }
    // Canonical spelling: the names as the keys were created.
    std::vector<std::u16string> canonical;
    // Every component exists by now, so subkeys[] here only finds entries, and the handle keeps
    // each key's created spelling rather than the caller's.
    Key* walk = &r.root;
    for (const auto& p : parts) {
        walk = walk->subkeys[Upper(p)].get();
        canonical.push_back(walk->name);
    }
    auto* object = new KeyObject{canonical};
    RegisterObject(
        object, ObjectKind::RegistryKey, [object] { delete object; }, Narrow(Join(canonical)), 1);
    *keyHandle = InsertHandle(kmodel::CurrentProcess(), object, KEY_ALL_ACCESS,
                              (attributes->Attributes & OBJ_KERNEL_HANDLE) != 0);
    return STATUS_SUCCESS;
}

// Lowercase hex, two digits per byte; an empty buffer gives - so each field of a saved line stays
// a non-empty token.
std::string Hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out.empty() ? "-" : out;
}

// Reverses Hex: - means empty, each digit pair is read in base 16, and a lone trailing digit is
// ignored.
std::vector<UCHAR> Unhex(const std::string& text)
{
    std::vector<UCHAR> out;
    if (text == "-") return out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<UCHAR>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Pairs bytes low first into UTF-16 units, so the hex 6100 gives a.
std::u16string UnhexText(const std::string& text)
{
    std::vector<UCHAR> bytes = Unhex(text);
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

void Save(std::ostream& out, const Key& key, std::vector<std::u16string>& path);

// Pushes each child's created name onto the shared path and pops it after, so path always names
// the key being written; children come in upper-cased name order.
void SaveSubkeys(std::ostream& out, const Key& key, std::vector<std::u16string>& path)
{
    for (auto& entry : key.subkeys) {
        path.push_back(entry.second->name);
        Save(out, *entry.second, path);
        path.pop_back();
    }
}

// One K line with the hex path, one V line per value (hex name, decimal type, hex data), then
// every subkey depth-first, so a key's line always comes before its values and children.
void Save(std::ostream& out, const Key& key, std::vector<std::u16string>& path)
{
    const std::u16string joined = Join(path);
    out << "K " << Hex(joined.data(), joined.size() * 2) << "\n";
    for (auto& entry : key.values) {
        const auto& v = entry.second;
        out << "V " << Hex(v.name.data(), v.name.size() * 2) << " " << v.value.type << " "
            << Hex(v.value.data.data(), v.value.data.size()) << "\n";
    }
    SaveSubkeys(out, key, path);
}

}  // namespace

// Wraps the path in a UNICODE_STRING over a local copy, with lengths in bytes, and opens it
// case-insensitively as a kernel handle through the same code as ZwOpenKey.
NTSTATUS OpenRegistryKeyByPath(const std::u16string& path, bool create, PHANDLE handle, PULONG disposition)
{
    std::u16string copy = path;
    UNICODE_STRING name;
    name.Buffer = copy.data();
    name.Length = static_cast<USHORT>(copy.size() * 2);
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    return OpenOrCreate(handle, &attributes, create, disposition);
}

// Open handles then get STATUS_KEY_DELETED until their path exists again; the standard keys come
// back on the next open.
void ForgetRegistry()
{
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    r.root.subkeys.clear();
    r.root.values.clear();
    r.failures.clear();
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

// Creates every missing level, unlike ZwCreateKey, and ignores injected failures.
void CreateRegistryKey(const std::u16string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    EnsureLayout();
    Create(Split(keyPath));
}

void SetRegistryValue(const std::u16string& keyPath, const std::u16string& name, ULONG type, const void* data,
                      size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    EnsureLayout();
    StoreValue(*Create(Split(keyPath)), name, type, data, size);
}

void SetRegistryDword(const std::u16string& keyPath, const std::u16string& name, ULONG value)
{
    SetRegistryValue(keyPath, name, REG_DWORD, &value, sizeof(value));
}

void SetRegistryString(const std::u16string& keyPath, const std::u16string& name, const std::u16string& value,
                       ULONG type)
{
    // The size includes the terminator, so ab is stored as 6 bytes.
    SetRegistryValue(keyPath, name, type, value.c_str(), (value.size() + 1) * sizeof(char16_t));
}

// value may be null to test only for presence.
bool GetRegistryValue(const std::u16string& keyPath, const std::u16string& name, RegistryValue* value)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    Key* key = Find(Split(keyPath));
    if (!key) return false;
    auto it = key->values.find(Upper(name));
    if (it == key->values.end()) return false;
    if (value) *value = it->second.value;
    return true;
}

bool RegistryKeyExists(const std::u16string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    return Find(Split(keyPath)) != nullptr;
}

// Removes the whole subtree; a missing key or parent is ignored, and an empty path does nothing,
// so the root cannot be removed.
void DeleteRegistryKey(const std::u16string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    std::vector<std::u16string> parts = Split(keyPath);
    if (parts.empty()) return;
    const std::u16string last = Upper(parts.back());
    parts.pop_back();
    if (Key* parent = Find(parts)) parent->subkeys.erase(last);
}

// Names as last written, in order of their upper-cased form, which is also ZwEnumerateValueKey's
// index order.
std::vector<std::u16string> RegistryValueNames(const std::u16string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    std::vector<std::u16string> names;
    if (Key* key = Find(Split(keyPath)))
        for (auto& entry : key->values)
            names.push_back(entry.second.name);
    return names;
}

std::vector<std::u16string> RegistrySubkeys(const std::u16string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    std::vector<std::u16string> names;
    if (Key* key = Find(Split(keyPath)))
        for (auto& entry : key->subkeys)
            names.push_back(entry.second->name);
    return names;
}

void FailRegistryPath(const std::u16string& keyPath, NTSTATUS status)
{
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    const std::u16string key = Upper(Join(Split(keyPath)));
    if (status == 0)
        R().failures.erase(key);
    else
        R().failures[key] = status;
}

// Writes to memory under the lock and to the file after releasing it; the root's own values are
// not written, only its subtrees. Returns the stream state after writing.
bool SaveRegistry(const std::string& fileName)
{
    std::ostringstream out;
    {
        std::lock_guard<std::recursive_mutex> guard(R().lock);
        std::vector<std::u16string> path;
        SaveSubkeys(out, R().root, path);
    }
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    file << out.str();
    return static_cast<bool>(file);
}

// Merges into the current tree instead of replacing it. Each K line creates its whole path and
// becomes the target for the V lines after it. V lines before any K are skipped and blank lines
// pass, while a short V line or an unknown kind returns false with earlier lines already applied.
bool LoadRegistry(const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return false;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    std::string line;
    Key* current = nullptr;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "K") {
            std::string path;
            in >> path;
            current = Create(Split(UnhexText(path)));
        } else if (kind == "V" && current) {
            std::string name, data;
            ULONG type = 0;
            in >> name >> type >> data;
            if (!in) return false;
            const std::vector<UCHAR> bytes = Unhex(data);
            StoreValue(*current, UnhexText(name), type, bytes.data(), bytes.size());
        } else if (!kind.empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace kmodel

// Access mask, title index, class and options are ignored.
NTSTATUS ZwCreateKey(PHANDLE keyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES objectAttributes, ULONG, PUNICODE_STRING, ULONG,
                     PULONG disposition)
{
    return OpenOrCreate(keyHandle, objectAttributes, true, disposition);
}

NTSTATUS ZwOpenKey(PHANDLE keyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES objectAttributes)
{
    return OpenOrCreate(keyHandle, objectAttributes, false, nullptr);
}

NTSTATUS ZwQueryKey(HANDLE keyHandle, KEY_INFORMATION_CLASS keyInformationClass, PVOID keyInformation, ULONG length,
                    PULONG resultLength)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwQueryKey");
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    NTSTATUS status;
    Key* key = KeyOfHandle(keyHandle, &status);
    if (!key) return status;
    if (keyInformationClass != KeyBasicInformation) {
        Fail("ZwQueryKey information class %d is not modelled", keyInformationClass);
        return STATUS_INVALID_PARAMETER;
    }
    return FillKeyBasic(*key, keyInformation, length, resultLength);
}

// Both classes report the full size and return STATUS_BUFFER_TOO_SMALL below the fixed header. A
// buffer between header and full size gets the header but no data or name, with
// STATUS_BUFFER_OVERFLOW, so unlike FillKeyBasic nothing is copied in part.
static NTSTATUS FillValue(const Key::Value& v, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID buffer, ULONG length,
                          PULONG resultLength)
{
    const auto& data = v.value.data;
    if (infoClass == KeyValuePartialInformation) {
        const ULONG fixed = FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Data);
        const ULONG needed = fixed + static_cast<ULONG>(data.size());
        if (resultLength) *resultLength = needed;
        if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
        auto* info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
        info->TitleIndex = 0;
        info->Type = v.value.type;
        info->DataLength = static_cast<ULONG>(data.size());
        if (length < needed) return STATUS_BUFFER_OVERFLOW;
        if (!data.empty()) std::memcpy(info->Data, data.data(), data.size());
        return STATUS_SUCCESS;
    }
    if (infoClass == KeyValueBasicInformation) {
        const ULONG fixed = FIELD_OFFSET(KEY_VALUE_BASIC_INFORMATION, Name);
        const ULONG nameBytes = static_cast<ULONG>(v.name.size() * sizeof(WCHAR));
        const ULONG needed = fixed + nameBytes;
        if (resultLength) *resultLength = needed;
        if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
        auto* info = static_cast<PKEY_VALUE_BASIC_INFORMATION>(buffer);
        info->TitleIndex = 0;
        info->Type = v.value.type;
        info->NameLength = nameBytes;
        if (length < needed) return STATUS_BUFFER_OVERFLOW;
        std::memcpy(reinterpret_cast<char*>(info) + fixed, v.name.data(), nameBytes);
        return STATUS_SUCCESS;
    }
    Fail("value information class %d is not modelled", infoClass);
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS ZwQueryValueKey(HANDLE keyHandle, PUNICODE_STRING valueName,
                         KEY_VALUE_INFORMATION_CLASS keyValueInformationClass, PVOID keyValueInformation, ULONG length,
                         PULONG resultLength)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwQueryValueKey");
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    NTSTATUS status;
    Key* key = KeyOfHandle(keyHandle, &status);
    if (!key) return status;
    auto it = key->values.find(Upper(ValueName(valueName)));
    if (it == key->values.end()) {
        // A missing value reports a result length of 0.
        if (resultLength) *resultLength = 0;
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    return FillValue(it->second, keyValueInformationClass, keyValueInformation, length, resultLength);
}

NTSTATUS ZwSetValueKey(HANDLE keyHandle, PUNICODE_STRING valueName, ULONG, ULONG type, PVOID data, ULONG dataSize)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwSetValueKey");
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    NTSTATUS status;
    Key* key = KeyOfHandle(keyHandle, &status);
    if (!key) return status;
    // Null data is accepted only with size 0, which stores an empty value.
    if (dataSize && !data) return STATUS_INVALID_PARAMETER;
    StoreValue(*key, ValueName(valueName), type, data, dataSize);
    // Only this call updates the key's write time.
    key->lastWrite = SystemTimeBase() + InterruptTime();
    return STATUS_SUCCESS;
}

NTSTATUS ZwDeleteValueKey(HANDLE keyHandle, PUNICODE_STRING valueName)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwDeleteValueKey");
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    NTSTATUS status;
    Key* key = KeyOfHandle(keyHandle, &status);
    if (!key) return status;
    // erase returns how many entries it removed, 0 or 1.
    return key->values.erase(Upper(ValueName(valueName))) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS ZwEnumerateValueKey(HANDLE keyHandle, ULONG index, KEY_VALUE_INFORMATION_CLASS keyValueInformationClass,
                             PVOID keyValueInformation, ULONG length, PULONG resultLength)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwEnumerateValueKey");
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    NTSTATUS status;
    Key* key = KeyOfHandle(keyHandle, &status);
    if (!key) return status;
    // Indices follow upper-cased name order, so adding or deleting a value shifts the indices of
    // those after it.
    if (index >= key->values.size()) return STATUS_NO_MORE_ENTRIES;
    auto it = key->values.begin();
    std::advance(it, index);
    return FillValue(it->second, keyValueInformationClass, keyValueInformation, length, resultLength);
}

NTSTATUS ZwEnumerateKey(HANDLE keyHandle, ULONG index, KEY_INFORMATION_CLASS keyInformationClass, PVOID keyInformation,
                        ULONG length, PULONG resultLength)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwEnumerateKey");
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    NTSTATUS status;
    Key* key = KeyOfHandle(keyHandle, &status);
    if (!key) return status;
    if (keyInformationClass != KeyBasicInformation) {
        Fail("ZwEnumerateKey information class %d is not modelled", keyInformationClass);
        return STATUS_INVALID_PARAMETER;
    }
    // Subkeys are indexed the same way, by upper-cased name.
    if (index >= key->subkeys.size()) return STATUS_NO_MORE_ENTRIES;
    auto it = key->subkeys.begin();
    std::advance(it, index);
    return FillKeyBasic(*it->second, keyInformation, length, resultLength);
}
