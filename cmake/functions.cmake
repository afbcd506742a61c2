# Helpers shared by the firmware images.

# t60_firmware_image(<target>): on the chip, link with the board's start-up and linker script, produce .bin and
# .hex and print the flash and RAM use; on the host, link with the virtual board's runner.
function(t60_firmware_image target)
  if(T60_STM32)
    set_target_properties(${target} PROPERTIES SUFFIX ".elf")
    target_link_options(${target} PRIVATE -Wl,-Map=$<TARGET_FILE_DIR:${target}>/${target}.map -Wl,--print-memory-usage)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${target}>/${target}.bin
      COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${target}>/${target}.hex
      COMMAND ${CMAKE_SIZE} --format=berkeley $<TARGET_FILE:${target}>
      COMMENT "${target}: image, map and size report")
  endif()
endfunction()
