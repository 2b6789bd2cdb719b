# Writes the dynamic list of the program: every symbol the windows module
# names (those it takes from the program and the copies of shared inline data
# it also holds), so that the program exports these and no others; and a
# linker script that asks for every symbol the module takes from outside it,
# so that the program holds the objects of its libraries that it or the module
# uses, and no others.
#   cmake -DNM=<nm> -DMODULE=<module file> -DOUT=<list file> -DEXTERN_OUT=<script file> -P DynamicList.cmake
execute_process(COMMAND ${NM} -D --format=posix ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot list the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(names)
set(wanted)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ @]+" name "${line}")
  if(name)
    list(APPEND names "${name}")
    # "name[@version] U": taken from outside the module (weak ones may stay missing).
    if(line MATCHES "^[^ ]+ U ")
      list(APPEND wanted "${name}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(REMOVE_DUPLICATES wanted)
list(SORT wanted)
set(text "{\n")
foreach(name IN LISTS names)
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
# Rewritten only when they change, so that the program is not linked again for nothing.
function(write_if_changed path content)
  file(WRITE ${path}.new "${content}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()
write_if_changed(${OUT} "${text}")
if(EXTERN_OUT)
  # Symbols no library of the program defines (the toolkit's, the C
  # library's) stay undefined and cost nothing.
  set(script "EXTERN(\n")
  foreach(name IN LISTS wanted)
    string(APPEND script "  ${name}\n")
  endforeach()
  string(APPEND script ")\n")
  write_if_changed(${EXTERN_OUT} "${script}")
endif()
