# The one way a QML module of the tree is defined.
#
#   kelv_qml_module(<target> URI <Dotted.Uri> [FOLDER <dir>]
#                   [SINGLETONS <file>...] [DEPENDENCIES <uri>...] [SOURCES <file>...])
#
# A module takes its folder (FOLDER, by default the folder of the calling
# CMakeLists.txt): every .qml and .js file in it and in its subfolders, except
# the subfolders that have a CMakeLists.txt of their own (modules of their
# own). No file list is kept by hand.
#
# Every file joins the module under its bare name, so that the module's
# resources are one flat folder, qrc:/<Uri as a path>/<File>.qml, beside the
# module's qmldir. Qt 6.4 resolves a QML file's unqualified types from its
# own resource folder: a file left in a subfolder of the resources would not
# see the module's other types. The C++ loads views by these flat paths. Two
# files of one module with the same name are refused.
#
# SINGLETONS names files (relative to FOLDER) that are singletons; SOURCES
# are the C++ sources of the module's library (KELV_LIBRARY_KIND); DEPENDENCIES the
# modules its QML imports. The library is `<target>`, of KELV_LIBRARY_KIND, with AUTOMOC.
function(kelv_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI;FOLDER" "SINGLETONS;DEPENDENCIES;SOURCES")
  if(NOT arg_URI)
    message(FATAL_ERROR "kelv_qml_module(${target}): URI is required")
  endif()
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  if(arg_FOLDER)
    set(folder "${arg_FOLDER}")
  endif()
  file(GLOB_RECURSE candidates CONFIGURE_DEPENDS "${folder}/*.qml" "${folder}/*.js")
  file(GLOB_RECURSE sub_lists CONFIGURE_DEPENDS "${folder}/*/CMakeLists.txt")
  list(SORT candidates)
  set(files)
  set(names)
  foreach(f IN LISTS candidates)
    set(own TRUE)
    foreach(sub IN LISTS sub_lists)
      get_filename_component(sub_dir "${sub}" DIRECTORY)
      string(FIND "${f}" "${sub_dir}/" at)
      if(at EQUAL 0)
        set(own FALSE)
      endif()
    endforeach()
    if(NOT own)
      continue()
    endif()
    get_filename_component(name "${f}" NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "kelv_qml_module(${target}): two files named ${name} under ${folder}")
    endif()
    list(APPEND names "${name}")
    set_source_files_properties("${f}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
    list(APPEND files "${f}")
  endforeach()
  foreach(s IN LISTS arg_SINGLETONS)
    set_source_files_properties("${folder}/${s}" PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  string(REPLACE "." "/" uri_path "${arg_URI}")
  set(qml_args)
  if(files)
    list(APPEND qml_args QML_FILES ${files})
  endif()
  if(arg_SOURCES)
    list(APPEND qml_args SOURCES ${arg_SOURCES})
  endif()
  if(arg_DEPENDENCIES)
    list(APPEND qml_args DEPENDENCIES ${arg_DEPENDENCIES})
  endif()
  qt_add_library(${target} ${KELV_LIBRARY_KIND})
  kelv_library_kind_properties(${target})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    NO_PLUGIN
    OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml/${uri_path}"
    IMPORT_PATH "${CMAKE_BINARY_DIR}/qml"
    ${qml_args})
endfunction()
