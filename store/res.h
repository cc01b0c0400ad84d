#pragma once

#include <cstddef>
#include <string>

// Resources compiled into the executable, and the provisioning of the database file from them.
//
// A resource is a blob of bytes linked into the executable and registered under a type and a name (see
// velmora_embed_resource in cmake/EmbedResource.cmake). Failures throw StoreError (store/StoreError.h), a
// std::runtime_error.

// Writes the embedded resource of the given type and name to fileName, byte for byte, creating or replacing
// the file. Type and name compare without regard to ASCII case, so ("data", "mdb") finds DATA of type MDB.
// Throws when no such resource exists or the file cannot be created or written completely; a failed write may
// leave a partial file behind. Holds nothing after it returns or throws.
void SaveResourceToFile(const std::string& name, const std::string& type, const std::string& fileName);

// True when a file (following symbolic links) exists at path. A folder, or anything else that is not a
// regular file, does not count. Never throws.
bool databaseFileExists(const std::string& path);

// Provisioning: when no file exists at path (databaseFileExists), writes the embedded database there with
// SaveResourceToFile("data", "mdb", path). A file that exists is used as it is, never examined or replaced.
// Throws as SaveResourceToFile does.
void provisionDatabaseFile(const std::string& path);

// The bytes of an embedded resource, or {nullptr, 0} when there is none. Type and name compare without regard
// to ASCII case. The bytes live as long as the process.
struct EmbeddedResource {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};
EmbeddedResource findEmbeddedResource(const std::string& name, const std::string& type);

// Called by the code that velmora_embed_resource generates, once per resource, before main. Returns true.
bool registerEmbeddedResource(const char* name, const char* type, const unsigned char* data,
                              std::size_t size);
