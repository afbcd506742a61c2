/* The QEMU machine netduinoplus2 (STM32F405: 1 MiB flash, 128 KiB SRAM at 0x20000000). Same layout as the
 * STM32F412RE image, so the demonstration firmware runs unchanged in the emulator. */
MEMORY
{
  FLASH_LO (rx) : ORIGIN = 0x08000000, LENGTH = 0x6000
  FLASH (rx)    : ORIGIN = 0x08006000, LENGTH = 1024K - 0x6000
  RAM (rwx)     : ORIGIN = 0x20000000, LENGTH = 128K
}

INCLUDE t60_sections.ld
