# Builds the sample kit: cmake -DKIT_SOURCE=<samples> -DKIT_TARGET=<folder>
# -DKITBUILD=<kitbuild> -P build_kit.cmake
#
#   NAME.txt        a table description, built into the DBF file NAME
#   NAME.866        a text in UTF-8, written as NAME in DOS code page 866 (CR LF)
#   NAME.1251       a text in UTF-8, written as NAME in Windows-1251 (CR LF)
#   NAME.nom        a commodity nomenclature, written as NAME in the distributed
#                   form by kitbuild --tnf-packed
#   NAME.jet        an Access database description, written as the Jet 4
#                   file NAME by kitbuild --mdb
#   README.md       not copied
#   anything else   copied as it is
#
# The structure tables of the declaration program (zorvel/HDR) are the tables
# of the sample documents without their rows.
foreach(var KIT_SOURCE KIT_TARGET KITBUILD)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_kit.cmake: ${var} is not set")
  endif()
endforeach()

find_program(ICONV iconv REQUIRED)
file(REMOVE_RECURSE ${KIT_TARGET})
file(MAKE_DIRECTORY ${KIT_TARGET})

function(convert_text source target codepage)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  get_filename_component(dir ${target} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${target}.utf8 "${text}")
  execute_process(COMMAND ${ICONV} -f UTF-8 -t ${codepage} ${target}.utf8
                  OUTPUT_FILE ${target} RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(REMOVE ${target}.utf8)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${source}: cannot convert to ${codepage}: ${err}")
  endif()
endfunction()

function(build_tables source_dir target_dir)
  file(MAKE_DIRECTORY ${target_dir})
  execute_process(COMMAND ${KITBUILD} -d ${source_dir} ${target_dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kitbuild ${source_dir}: ${out}${err}")
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${KIT_SOURCE} ${KIT_SOURCE}/*)
set(table_dirs "")
foreach(rel ${files})
  set(source ${KIT_SOURCE}/${rel})
  get_filename_component(name ${rel} NAME)
  get_filename_component(dir ${rel} DIRECTORY)
  if(name STREQUAL "README.md")
    continue()
  elseif(name MATCHES "\\.txt$")
    list(APPEND table_dirs "${dir}")
  elseif(name MATCHES "^(.*)\\.866$")
    convert_text(${source} ${KIT_TARGET}/${dir}/${CMAKE_MATCH_1} CP866)
  elseif(name MATCHES "^(.*)\\.1251$")
    convert_text(${source} ${KIT_TARGET}/${dir}/${CMAKE_MATCH_1} CP1251)
  elseif(name MATCHES "^(.*)\\.jet$")
    file(MAKE_DIRECTORY ${KIT_TARGET}/${dir})
    execute_process(COMMAND ${KITBUILD} --mdb ${source} ${KIT_TARGET}/${dir}/${CMAKE_MATCH_1}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "kitbuild --mdb ${source}: ${out}${err}")
    endif()
  elseif(name MATCHES "^(.*)\\.nom$")
    file(MAKE_DIRECTORY ${KIT_TARGET}/${dir})
    execute_process(COMMAND ${KITBUILD} --tnf-packed ${source} ${KIT_TARGET}/${dir}/${CMAKE_MATCH_1}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "kitbuild --tnf-packed ${source}: ${out}${err}")
    endif()
  else()
    configure_file(${source} ${KIT_TARGET}/${rel} COPYONLY)
  endif()
endforeach()

list(REMOVE_DUPLICATES table_dirs)
foreach(dir ${table_dirs})
  build_tables(${KIT_SOURCE}/${dir} ${KIT_TARGET}/${dir})
endforeach()

# Structure tables: the documents' table descriptions without their rows.
set(hdr_source ${KIT_TARGET}/.hdr)
file(GLOB doc_tables ${KIT_SOURCE}/docs/*/*.txt)
if(NOT doc_tables)
  return()
endif()
foreach(table ${doc_tables})
  get_filename_component(name ${table} NAME)
  file(STRINGS ${table} lines ENCODING UTF-8)
  set(structure "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^((row|deleted)[ \t]|#)")
      string(APPEND structure "${line}\n")
    endif()
  endforeach()
  # One structure a table name: the declaration program has one structure
  # table for every kind that uses the name.
  if(EXISTS ${hdr_source}/${name})
    file(READ ${hdr_source}/${name} earlier)
    if(NOT earlier STREQUAL structure)
      message(FATAL_ERROR "build_kit.cmake: the sample documents give ${name} two structures; "
                          "give every sample's ${name} the same fields")
    endif()
  endif()
  file(WRITE ${hdr_source}/${name} "${structure}")
endforeach()
build_tables(${hdr_source} ${KIT_TARGET}/zorvel/HDR)
file(REMOVE_RECURSE ${hdr_source})

# The XML twin of each sample declaration for goods (docs/<name>.xml beside
# its folder; the samples of kind GTD in docs/samples.list), written through
# the converter's mapping, when the mapping is given.
if(DEFINED KIT_XML_MAPPING)
  set(doc_heads "")
  file(STRINGS ${KIT_SOURCE}/docs/samples.list sample_lines)
  foreach(line IN LISTS sample_lines)
    if(line MATCHES "^([^# \t]+)[ \t]+GTD[ \t]*$")
      set(head ${KIT_TARGET}/docs/${CMAKE_MATCH_1}/DBR.DBF)
      if(EXISTS ${head})
        list(APPEND doc_heads ${head})
      endif()
    endif()
  endforeach()
  foreach(head ${doc_heads})
    get_filename_component(doc_dir ${head} DIRECTORY)
    execute_process(COMMAND ${KITBUILD} --xml ${KIT_XML_MAPPING} ${doc_dir} ${doc_dir}.xml
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "kitbuild --xml ${doc_dir}: ${out}${err}")
    endif()
  endforeach()
endif()
