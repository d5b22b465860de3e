/*
 * Binds the libzip functions listed in ZipApi from the library file HY_LIBZIP_FILE on the first
 * call of zipApi and returns that same table on each later call. Binding failures are not thrown:
 * they are kept in the error field, so callers must check it before calling any pointer, as the
 * workbook reader's libzip() does.
 */
#include "platform/sheet/zipapi.h"

#include "platform/lazylibrary.h"

namespace hy {

const ZipApi &zipApi()
{
    // Initialised only once; a failed bind is never retried, and later calls see the same error.
    static const ZipApi api = [] {
        ZipApi z{};
        LazyLibrary lib(HY_LIBZIP_FILE);
        lib.bind(z.open, "zip_open");
        lib.bind(z.close, "zip_close");
        lib.bind(z.discard, "zip_discard");
        lib.bind(z.name_locate, "zip_name_locate");
        lib.bind(z.get_num_entries, "zip_get_num_entries");
        lib.bind(z.get_name, "zip_get_name");
        lib.bind(z.stat_index, "zip_stat_index");
        lib.bind(z.fopen_index, "zip_fopen_index");
        lib.bind(z.fread, "zip_fread");
        lib.bind(z.fclose, "zip_fclose");
        lib.bind(z.file_add, "zip_file_add");
        lib.bind(z.set_file_compression, "zip_set_file_compression");
        lib.bind(z.source_zip, "zip_source_zip");
        lib.bind(z.source_function, "zip_source_function");
        lib.bind(z.source_free, "zip_source_free");
        lib.bind(z.source_make_command_bitmap, "zip_source_make_command_bitmap");
        lib.bind(z.stat_init, "zip_stat_init");
        lib.bind(z.error_init, "zip_error_init");
        lib.bind(z.error_fini, "zip_error_fini");
        lib.bind(z.error_set, "zip_error_set");
        lib.bind(z.error_to_data, "zip_error_to_data");
        lib.bind(z.get_error, "zip_get_error");
        lib.bind(z.error_strerror, "zip_error_strerror");
        lib.bind(z.strerror, "zip_strerror");
        z.error = lib.error();
        return z;
    }();
    return api;
}

} // namespace hy
