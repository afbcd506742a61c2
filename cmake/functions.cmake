# Helpers shared by the firmware images.

# t60_firmware_image(<target>): on the chip, link with the board's start-up and linker script, produce .bin and
# .hex and print the flash and RAM use; on the host, link with the virtual board's runner, whose main() boots
# the firmware's main (compiled as firmware_main) on the product board BOARD (board/virtual/boards: t60, demo).
function(t60_firmware_image target)
  cmake_parse_arguments(IMG "" "BOARD" "" ${ARGN})
  if(T60_HOST)
    if(NOT IMG_BOARD)
      message(FATAL_ERROR "t60_firmware_image(${target}): name the board it runs on (BOARD t60, demo, ...)")
    endif()
    set(BOARD ${IMG_BOARD})
    set(host_main ${CMAKE_CURRENT_BINARY_DIR}/${target}_host_main.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/board/virtual/host/src/main.cpp.in ${host_main} @ONLY)
    target_sources(${target} PRIVATE ${host_main})
    target_link_libraries(${target} PRIVATE vboard_window)
  endif()
  if(T60_STM32)
    # LINKER_SCRIPT <file>: another memory map than the chip's (the QEMU machine's, for the emulator test).
    cmake_parse_arguments(PARSE_ARGV 1 img "" "LINKER_SCRIPT" "")
    if(NOT img_LINKER_SCRIPT)
      set(img_LINKER_SCRIPT ${T60_STM32_LINKER_SCRIPT})
    endif()
    target_link_libraries(${target} PRIVATE board_stm32)
    target_link_options(${target} PRIVATE -T${img_LINKER_SCRIPT})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${img_LINKER_SCRIPT} ${T60_LINKER_SCRIPT_PARTS})
    set_target_properties(${target} PROPERTIES SUFFIX ".elf")
    target_link_options(${target} PRIVATE -Wl,-Map=$<TARGET_FILE_DIR:${target}>/${target}.map -Wl,--print-memory-usage)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary --gap-fill 0xFF $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${target}>/${target}.bin
      COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${target}>/${target}.hex
      COMMAND ${CMAKE_SIZE} --format=berkeley $<TARGET_FILE:${target}>
      COMMENT "${target}: image, map and size report")
  endif()
endfunction()

# t60_regenerated_source_test(<test> COMMITTED <file> COMMAND <generator> <args...>): a test that runs a
# generator of committed sources (fonts, pictures) and compares its output with the committed file byte for
# byte. @OUTPUT@ in the arguments stands for the file the generator writes.
function(t60_regenerated_source_test test)
  cmake_parse_arguments(RG "" "COMMITTED" "COMMAND" ${ARGN})
  get_filename_component(file_name ${RG_COMMITTED} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/regenerated/${test}/${file_name})
  string(REPLACE "@OUTPUT@" "${output}" command "${RG_COMMAND}")
  string(REPLACE ";" "|" command "${command}")
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DCOMMITTED=${RG_COMMITTED}
           "-DCOMMAND=${command}" -P ${PROJECT_SOURCE_DIR}/cmake/regenerated_check.cmake)
endfunction()

# t60_stack_report(<target> TASKS <sources> [CONFIG <headers>]): after each link of a chip image, the
# worst-case stack of every task created in the sources (depth macros from the headers) and of the main stack,
# from the compiler's call graphs (tools/stack_report). Printed with the size report and written next to the
# image (<target>.stack.txt, and <target>.stack.tsv for the soak); a negative margin fails the build.
function(t60_stack_report target)
  cmake_parse_arguments(SR "" "" "TASKS;CONFIG" ${ARGN})
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(tool ${PROJECT_SOURCE_DIR}/tools/stack_report)
  # A changed table or script reports again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${tool}/stack_report.py ${tool}/indirect_calls.txt)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${tool}/stack_report.py --elf $<TARGET_FILE:${target}>
            --map $<TARGET_FILE_DIR:${target}>/${target}.map --build-dir ${PROJECT_BINARY_DIR}
            --tasks ${SR_TASKS} --config ${SR_CONFIG}
            --output $<TARGET_FILE_DIR:${target}>/${target}.stack.txt
            --table $<TARGET_FILE_DIR:${target}>/${target}.stack.tsv
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "${target}: worst-case stack report")
endfunction()
