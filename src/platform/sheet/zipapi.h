#pragma once

#include <QString>

#include <zip.h>

namespace hy {

// The libzip functions the workbook reader and the workbook's number rewrite call; libzip (and OpenSSL with
// it) is opened at the first of them, not at the start.
struct ZipApi {
    decltype(&::zip_open) open;
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
    decltype(&::zip_name_locate) name_locate;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_add) file_add;
    decltype(&::zip_set_file_compression) set_file_compression;
    decltype(&::zip_source_zip) source_zip;
    decltype(&::zip_source_function) source_function;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_source_make_command_bitmap) source_make_command_bitmap;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_set) error_set;
    decltype(&::zip_error_to_data) error_to_data;
    decltype(&::zip_get_error) get_error;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_strerror) strerror;
    QString error; // empty when the library and every function were found
};

const ZipApi &zipApi();

} // namespace hy
