# The headers most translation units include, compiled once per library (target_precompile_headers): parsing
# Qt's headers is most of a file's compile time, about 6 s of a window's 7 at -Og. CORE for every library,
# SQL for those above the platform, WIDGETS for the windows.
set(HUIYUAN_PCH_CORE <QString> <QStringList> <QStringView> <QVariant> <QVector> <QList> <QHash> <QSet> <QDate>
  <QDateTime> <QObject> <QByteArray> <QFile> <QFileInfo> <QDir> <QRegularExpression> <QTimer>
  <algorithm> <functional> <memory> <optional> <vector>)
set(HUIYUAN_PCH_SQL <QSqlDatabase> <QSqlQuery> <QSqlError> <QSqlRecord>)
set(HUIYUAN_PCH_WIDGETS <QKeyEvent> <QWidget> <QDialog> <QPushButton> <QBoxLayout> <QGridLayout> <QFormLayout>
  <QLabel> <QLineEdit> <QComboBox> <QCheckBox> <QRadioButton> <QGroupBox> <QHeaderView> <QTableView> <QDateEdit>
  <QMenu> <QPlainTextEdit>)

# huiyuan_precompile(TARGET PARTS...): TARGET precompiles the header lists named by PARTS (CORE, SQL, WIDGETS).
function(huiyuan_precompile target)
  set(headers "")
  foreach(part IN LISTS ARGN)
    list(APPEND headers ${HUIYUAN_PCH_${part}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# huiyuan_rules_library(NAME DIR LINKS...): a widget-free library of every .cpp in DIR (not its ui/ folder).
function(huiyuan_rules_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(sub IN LISTS HUIYUAN_EXTRA_DIRS_${name})
    file(GLOB more CONFIGURE_DEPENDS ${dir}/${sub}/*.cpp ${dir}/${sub}/*.h)
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  # The platform library sees Qt Core only; every library above it also sees Qt Sql through hy_core.
  set(parts CORE)
  if(NOT name STREQUAL "hy_platform")
    list(APPEND parts SQL)
  endif()
  if("Qt6::Widgets" IN_LIST ARGN)
    list(APPEND parts WIDGETS)
  endif()
  huiyuan_precompile(${name} ${parts})
endfunction()

# huiyuan_ui_library(NAME DIR LINKS...): the windows of one subsystem, every .cpp in DIR, linking Widgets, the
# subsystem's rules library and the ui libraries below it (LINKS), so the link lists keep the windows layered
# like the rules.
function(huiyuan_ui_library name dir)
  huiyuan_rules_library(${name} ${dir} ${ARGN} Qt6::Widgets)
endfunction()

# huiyuan_layered_links(SOURCE OUT): the libraries a window test links, read from its includes: the ui library
# of the highest layer it includes (the main window's hy_app at the top) and the rules libraries it includes,
# nothing above, so a window test proves its layer stands without the windows above it.
function(huiyuan_layered_links src out)
  file(STRINGS ${src} includes REGEX "^#include \"[a-z]+/")
  set(links "")
  foreach(layer app records/ui sales/ui members/ui sms/ui core/ui)
    if(includes MATCHES "#include \"${layer}/")
      string(REPLACE "/" "_" target "hy_${layer}")
      list(APPEND links ${target})
      break()
    endif()
  endforeach()
  foreach(rules platform core sms members sales records)
    if(includes MATCHES "#include \"${rules}/[A-Za-z0-9_]+\\.h\"")
      list(APPEND links hy_${rules})
    endif()
  endforeach()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# huiyuan_test_moc(TARGET SOURCE): a test's class is declared in its one source, which includes "<name>.moc" at
# its end. moc reads that file alone, without include paths: its output is the same, and automatic moc (which
# runs moc with every include path for its dependency list, and compiles an empty collecting file with the
# precompiled header) cost about 4 s per test, a sixth of the whole build.
function(huiyuan_test_moc target src)
  get_filename_component(base ${src} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(out ${dir}/${base}.moc)
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND Qt6::moc ${src} -o ${out} DEPENDS ${src} Qt6::moc VERBATIM)
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${dir})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# huiyuan_tests(DIR LINKS...): one QtTest executable per tst_*.cpp in DIR, each registered with CTest. LINKS
# LAYERED links each test by its includes (huiyuan_layered_links). Tests that use the database fixture run once
# per back end listed in HUIYUAN_TEST_BACKENDS.
set(HUIYUAN_RULES_TEST_DIRS platform core members sales sms records)
function(huiyuan_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  # The tests of one folder share one precompiled header of the Qt modules they use: the first builds it, the
  # others reuse it, which takes most of their compile time.
  set(pch_owner "")
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    get_filename_component(folder ${dir} NAME)
    set(exe ${folder}_${base})
    add_executable(${exe} ${src})
    set(links ${ARGN})
    if(links STREQUAL "LAYERED")
      huiyuan_layered_links(${src} links)
    endif()
    target_link_libraries(${exe} PRIVATE hy_testsupport Qt6::Test ${links})
    if(NOT pch_owner)
      target_precompile_headers(${exe} PRIVATE <QtCore> <QtSql> <QtTest>)
      if(ARGN STREQUAL "LAYERED")
        huiyuan_precompile(${exe} WIDGETS)
      endif()
      set(pch_owner ${exe})
    else()
      target_precompile_headers(${exe} REUSE_FROM ${pch_owner})
    endif()
    huiyuan_test_moc(${exe} ${src})
    # The rules libraries' tests carry the label "rules" and build with the target rules_tests (the sanitizer
    # run); those of them that run on SQLite, or on no database, also carry "sanitized": scripts/test runs them
    # in the sanitizer build only, instead of twice.
    set(rules OFF)
    if(folder IN_LIST HUIYUAN_RULES_TEST_DIRS)
      set(rules ON)
      set_property(GLOBAL APPEND PROPERTY HUIYUAN_RULES_TEST_TARGETS ${exe})
    endif()
    file(READ ${src} body)
    string(FIND "${body}" "TestDatabase" uses_db)
    set(runs none)
    if(uses_db GREATER -1)
      set(runs ${HUIYUAN_TEST_BACKENDS})
    endif()
    foreach(backend IN LISTS runs)
      set(name ${exe})
      set(env "QT_QPA_PLATFORM=offscreen")
      if(NOT backend STREQUAL "none")
        set(name ${exe}_${backend})
        string(APPEND env ";HY_TEST_BACKEND=${backend}")
      endif()
      set(labels "")
      if(rules)
        set(labels rules)
        if(NOT backend STREQUAL "postgres")
          list(APPEND labels sanitized)
        endif()
      endif()
      add_test(NAME ${name} COMMAND ${exe})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 LABELS "${labels}")
    endforeach()
  endforeach()
endfunction()

# huiyuan_lazy_library(TARGET PREFIX DEFINE): TARGET calls the library pkg-config found as PREFIX through
# LazyLibrary (src/platform/lazylibrary.h), which opens it on first use: TARGET gets the library's headers, not
# the library itself, and DEFINE names its run-time file (its SONAME, "libfreexl.so.1").
function(huiyuan_lazy_library target prefix define)
  set(file "")
  foreach(lib IN LISTS ${prefix}_LINK_LIBRARIES)
    if(lib MATCHES "\\.so")
      set(file ${lib})
      break()
    endif()
  endforeach()
  if(NOT file)
    message(FATAL_ERROR "no shared library for ${prefix}: ${${prefix}_LINK_LIBRARIES}")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^ \r\n]+)")
    message(FATAL_ERROR "cannot read the run-time name of ${file}")
  endif()
  target_compile_definitions(${target} PRIVATE ${define}="${CMAKE_MATCH_1}")
  target_include_directories(${target} PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})
endfunction()

# huiyuan_program_module(TARGET NAME SOURCE OWNER DEFINE LINKS...): one of the program's modules, NAME.so beside
# the program, built from SOURCE and opened at its first use (src/platform/programmodule.h) so the start does not
# load what it links. OWNER, the library that opens it, learns the build's copy as DEFINE and the build folder as
# HY_BUILD_TREE. Installed beside the program.
function(huiyuan_program_module target name source owner define)
  add_library(${target} MODULE ${source})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_compile_definitions(${owner} PRIVATE ${define}="$<TARGET_FILE:${target}>" HY_BUILD_TREE="${CMAKE_BINARY_DIR}")
  add_dependencies(${owner} ${target})
  install(TARGETS ${target} LIBRARY DESTINATION .)
endfunction()
