# Completes the LV2 description that JUCE's manifest helper writes into the bundle: the plug-in
# class, units, and a switch that hosts show as a switch. JUCE 7's helper writes none of these.
# Run as a script after the helper:
#   cmake -DLV2_BUNDLE=<bundle folder> -DLV2_UNITS=<lumasil-parameters> -P Lv2Description.cmake
if(NOT LV2_BUNDLE)
    message(FATAL_ERROR "LV2_BUNDLE is not set")
endif()

set(dsp "${LV2_BUNDLE}/dsp.ttl")
set(manifest "${LV2_BUNDLE}/manifest.ttl")
file(READ "${dsp}" ttl)
# The helper rewrites the files on every link; a second run over finished files changes nothing.
string(FIND "${ttl}" "lv2:ReverbPlugin" done)
if(NOT done EQUAL -1)
    return()
endif()

# Every parameter block starts with these two lines.
function(lv2_parameter_head id out)
    set(${out} "plug:${id}\n\ta lv2:Parameter ;\n" PARENT_SCOPE)
endfunction()

function(lv2_replace_once text from to out)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "LV2 description: expected text not found: ${from}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The plug-in's class.
lv2_replace_once("${ttl}" "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n" ttl)

# Units, by parameter identifier, as the parameter table gives them (lumasil-parameters
# --lv2-units). Parameters without one are plain numbers.
if(NOT LV2_UNITS)
    message(FATAL_ERROR "LV2_UNITS is not set")
endif()
execute_process(COMMAND ${LV2_UNITS} --lv2-units OUTPUT_VARIABLE units RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "LV2 description: ${LV2_UNITS} failed")
endif()
string(REGEX REPLACE "[ \n]+" ";" units "${units}")
list(FILTER units EXCLUDE REGEX "^$")
list(LENGTH units count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET units ${i} id)
    list(GET units ${j} unit)
    lv2_parameter_head(${id} head)
    lv2_replace_once("${ttl}" "${head}" "${head}\tunits:unit units:${unit} ;\n" ttl)
endforeach()

# The low-cut switch: a boolean with the toggled property, not a two-entry list.
lv2_parameter_head(lowcut head)
string(FIND "${ttl}" "${head}" start)
string(SUBSTRING "${ttl}" ${start} -1 rest)
string(FIND "${rest}" " .\n" length)
math(EXPR length "${length} + 3")
string(SUBSTRING "${rest}" 0 ${length} block)
string(FIND "${block}" "\t ;\n\tlv2:portProperty" cut)
string(SUBSTRING "${block}" 0 ${cut} switch)
string(REPLACE "rdfs:range atom:Float" "rdfs:range atom:Bool" switch "${switch}")
string(APPEND switch " ;\n\tlv2:portProperty lv2:toggled .\n")
lv2_replace_once("${ttl}" "${block}" "${switch}" ttl)

# The decay read-out is measured by the plug-in: hosts should not offer to automate it.
lv2_parameter_head(rt60_param head)
lv2_replace_once("${ttl}" "${head}" "${head}\tlv2:portProperty pprop:notAutomatic ;\n" ttl)

file(WRITE "${dsp}" "${ttl}")

file(READ "${manifest}" text)
lv2_replace_once("${text}" "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n" text)
file(WRITE "${manifest}" "${text}")
