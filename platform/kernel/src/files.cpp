// Files below "\SystemRoot": an in-memory set the harness fills, or a host folder.
#include <fstream>
#include <sstream>

#include "internal.h"

namespace kmodel::detail {
namespace {

// Holds a copy of the file's bytes taken at open, plus the offset where a read without an explicit
// byteOffset starts. Later changes to the in-memory set or the host folder do not reach an already
// open handle.
struct SystemFileObject {
    std::string contents;
    LONGLONG position = 0;
};

struct Files {
    std::mutex lock;
    std::string folder;
    // Each key is the upper-cased name below \SystemRoot, so lookups ignore case. An empty folder
    // means no host folder is consulted.
    std::map<std::u16string, std::string> memory;  // upper-cased name
};

Files& F()
{
    static Files files;
    return files;
}

}  // namespace

// Clears both sources, unlike ClearSystemRootFiles, which keeps the host folder.
void ForgetFiles()
{
    std::lock_guard<std::mutex> guard(F().lock);
    F().folder.clear();
    F().memory.clear();
}

}  // namespace kmodel::detail

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

void SetSystemRootFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(F().lock);
    F().folder = folder;
}

void SetSystemRootFile(const std::u16string& name, const std::string& contents)
{
    std::lock_guard<std::mutex> guard(F().lock);
    F().memory[Upper(name)] = contents;
}

void ClearSystemRootFiles()
{
    std::lock_guard<std::mutex> guard(F().lock);
    F().memory.clear();
}

}  // namespace kmodel

NTSTATUS ZwCreateFile(PHANDLE fileHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES objectAttributes,
                      PIO_STATUS_BLOCK ioStatusBlock, PLARGE_INTEGER, ULONG, ULONG, ULONG createDisposition, ULONG,
                      PVOID, ULONG)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwCreateFile");
    *fileHandle = nullptr;
    if (!objectAttributes || !objectAttributes->ObjectName) return STATUS_INVALID_PARAMETER;
    if (createDisposition != FILE_OPEN || (desiredAccess & GENERIC_WRITE)) {
        Fail("ZwCreateFile: only opening files for reading is modelled");
        // Fail may return when a capturing handler is installed; the caller then sees
        // STATUS_NOT_SUPPORTED.
        return STATUS_NOT_SUPPORTED;
    }
    const std::u16string path = FromUnicodeString(objectAttributes->ObjectName);
    const std::u16string prefix = u"\\SYSTEMROOT\\";
    // The prefix is compared after upper-casing, but the name keeps its original case. For
    // example, "\SystemRoot\System32\x.dat" yields the name "System32\x.dat".
    if (Upper(path).compare(0, prefix.size(), prefix) != 0) return STATUS_OBJECT_PATH_NOT_FOUND;
    const std::u16string name = path.substr(prefix.size());
    auto* object = new SystemFileObject;
    bool found = false;
    {
        Files& f = F();
        std::lock_guard<std::mutex> guard(f.lock);
        // In-memory files take precedence over the host folder. The host path keeps the name's
        // case with backslashes turned into slashes, for example folder "/tmp/root" plus
        // "System32/x.dat".
        auto it = f.memory.find(Upper(name));
        if (it != f.memory.end()) {
            object->contents = it->second;
            found = true;
        } else if (!f.folder.empty()) {
            std::string relative = Narrow(name);
            for (char& c : relative)
                if (c == '\\') c = '/';
            std::ifstream file(f.folder + "/" + relative, std::ios::binary);
            if (file) {
                std::ostringstream text;
                // The whole file is read at open; reads are then served from this copy.
                text << file.rdbuf();
                object->contents = text.str();
                found = true;
            }
        }
    }
    if (!found) {
        delete object;
        if (ioStatusBlock) {
            ioStatusBlock->Status = STATUS_OBJECT_NAME_NOT_FOUND;
            ioStatusBlock->Information = 0;
        }
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    // The record owns the object through the destroy lambda and starts with one reference. The
    // object is deleted when its last reference is released.
    RegisterObject(
        object, ObjectKind::SystemFile, [object] { delete object; }, Narrow(path), 1);
    *fileHandle = InsertHandle(kmodel::CurrentProcess(), object, desiredAccess,
                               (objectAttributes->Attributes & OBJ_KERNEL_HANDLE) != 0);
    if (ioStatusBlock) {
        ioStatusBlock->Status = STATUS_SUCCESS;
        ioStatusBlock->Information = 1;  // FILE_OPENED
    }
    return STATUS_SUCCESS;
}

NTSTATUS ZwReadFile(HANDLE fileHandle, HANDLE event, PIO_APC_ROUTINE apcRoutine, PVOID, PIO_STATUS_BLOCK ioStatusBlock,
                    PVOID buffer, ULONG length, PLARGE_INTEGER byteOffset, PULONG)
{
    RequireIrqlAtMost(PASSIVE_LEVEL, "ZwReadFile");
    if (event || apcRoutine) Fail("ZwReadFile: only synchronous reads are modelled");
    void* raw = nullptr;
    // This takes a reference, which is released once the copy is done.
    NTSTATUS status = ReferenceHandle(fileHandle, ObjectKind::SystemFile, KernelMode, &raw);
    if (!NT_SUCCESS(status)) return status;
    auto* file = static_cast<SystemFileObject*>(raw);
    // An explicit byteOffset overrides the stored position. After a successful read the position
    // moves to the end of what was read either way.
    LONGLONG offset = byteOffset ? byteOffset->QuadPart : file->position;
    NTSTATUS result;
    ULONG_PTR count = 0;
    if (offset < 0) {
        result = STATUS_INVALID_PARAMETER;
    } else if (static_cast<size_t>(offset) >= file->contents.size()) {
        result = STATUS_END_OF_FILE;
    } else {
        // For a 10-byte file, offset 4 and length 100, count is 6 and position becomes 10. The
        // next read without an offset then gets STATUS_END_OF_FILE with Information 0.
        count = std::min<ULONG_PTR>(length, file->contents.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, file->contents.data() + offset, count);
        file->position = offset + static_cast<LONGLONG>(count);
        result = STATUS_SUCCESS;
    }
    ReleaseObject(raw);
    ioStatusBlock->Status = result;
    ioStatusBlock->Information = count;
    return result;
}
