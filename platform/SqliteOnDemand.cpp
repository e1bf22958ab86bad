// The SQLite functions of the programme guide's store, for the program
// module: each calls the library's own, which is loaded the first time one is
// called. Most starts never open the guide, and the library linked in would
// cost every start its binding (about 1,600 symbol look-ups) and a quarter of
// a megabyte of its pages. Tests and benchmarks link the library itself.
//
// Only the functions the store calls are here: one more fails the module's
// link (it is linked with --no-undefined), never the program at run time.

#include <dlfcn.h>
#include <string>

// Declared, and so defined, hidden: they stay inside the module.
#pragma GCC visibility push(hidden)
#include <sqlite3.h>

namespace {

constexpr const char* LibraryName = "libsqlite3.so.0";

struct Library {
    void* handle = nullptr;
    std::string error;

    Library()
    {
        handle = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* why = ::dlerror();
            error = std::string("the SQLite library cannot be loaded: ") + (why ? why : LibraryName);
        }
    }
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

template <typename Function> Function Resolve(const char* name)
{
    Library& library = TheLibrary();
    return library.handle ? reinterpret_cast<Function>(::dlsym(library.handle, name)) : nullptr;
}

} // namespace

// The library's function of the same name, or `missing` when it cannot be had.
#define CALL_SQLITE(name, missing, ...)                                                                                \
    static const auto real = Resolve<decltype(&name)>(#name);                                                          \
    return real ? real(__VA_ARGS__) : missing;

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs)
{
    *db = nullptr;
    CALL_SQLITE(sqlite3_open_v2, SQLITE_CANTOPEN, filename, db, flags, vfs)
}

const char* sqlite3_errmsg(sqlite3* db)
{
    // With no library there is no connection either: the reason is the library.
    if (!TheLibrary().handle)
        return TheLibrary().error.c_str();
    CALL_SQLITE(sqlite3_errmsg, "the SQLite library lacks sqlite3_errmsg", db)
}

int sqlite3_close(sqlite3* db)
{
    CALL_SQLITE(sqlite3_close, SQLITE_OK, db)
}

int sqlite3_exec(
    sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument, char** error)
{
    CALL_SQLITE(sqlite3_exec, SQLITE_MISUSE, db, sql, callback, argument, error)
}

void sqlite3_free(void* memory)
{
    static const auto real = Resolve<decltype(&sqlite3_free)>("sqlite3_free");
    if (real)
        real(memory);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail)
{
    CALL_SQLITE(sqlite3_prepare_v2, SQLITE_MISUSE, db, sql, bytes, statement, tail)
}

int sqlite3_prepare_v3(
    sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement, const char** tail)
{
    CALL_SQLITE(sqlite3_prepare_v3, SQLITE_MISUSE, db, sql, bytes, flags, statement, tail)
}

int sqlite3_step(sqlite3_stmt* statement)
{
    CALL_SQLITE(sqlite3_step, SQLITE_MISUSE, statement)
}

int sqlite3_reset(sqlite3_stmt* statement)
{
    CALL_SQLITE(sqlite3_reset, SQLITE_MISUSE, statement)
}

int sqlite3_finalize(sqlite3_stmt* statement)
{
    CALL_SQLITE(sqlite3_finalize, SQLITE_OK, statement)
}

int sqlite3_clear_bindings(sqlite3_stmt* statement)
{
    CALL_SQLITE(sqlite3_clear_bindings, SQLITE_MISUSE, statement)
}

int sqlite3_bind_int(sqlite3_stmt* statement, int index, int value)
{
    CALL_SQLITE(sqlite3_bind_int, SQLITE_MISUSE, statement, index, value)
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value)
{
    CALL_SQLITE(sqlite3_bind_int64, SQLITE_MISUSE, statement, index, value)
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes, void (*destructor)(void*))
{
    CALL_SQLITE(sqlite3_bind_text, SQLITE_MISUSE, statement, index, text, bytes, destructor)
}

int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* data, int bytes, void (*destructor)(void*))
{
    CALL_SQLITE(sqlite3_bind_blob, SQLITE_MISUSE, statement, index, data, bytes, destructor)
}

int sqlite3_bind_null(sqlite3_stmt* statement, int index)
{
    CALL_SQLITE(sqlite3_bind_null, SQLITE_MISUSE, statement, index)
}

int sqlite3_column_int(sqlite3_stmt* statement, int column) { CALL_SQLITE(sqlite3_column_int, 0, statement, column) }

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column)
{
    CALL_SQLITE(sqlite3_column_int64, 0, statement, column)
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column)
{
    CALL_SQLITE(sqlite3_column_bytes, 0, statement, column)
}

int sqlite3_column_type(sqlite3_stmt* statement, int column)
{
    CALL_SQLITE(sqlite3_column_type, SQLITE_NULL, statement, column)
}

const void* sqlite3_column_blob(sqlite3_stmt* statement, int column)
{
    CALL_SQLITE(sqlite3_column_blob, nullptr, statement, column)
}

const unsigned char* sqlite3_column_text(
    sqlite3_stmt* statement, int column) { CALL_SQLITE(sqlite3_column_text, nullptr, statement, column) }

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db)
{
    CALL_SQLITE(sqlite3_last_insert_rowid, 0, db)
}

} // extern "C"

#pragma GCC visibility pop
