/* STM32F412RE: 512 KiB flash, 256 KiB SRAM.
 * The flash is split at the product information block, which must sit at 0x08006000; code fills the space
 * below it first and continues above it. */
MEMORY
{
  FLASH_LO (rx) : ORIGIN = 0x08000000, LENGTH = 0x6000
  FLASH (rx)    : ORIGIN = 0x08006000, LENGTH = 512K - 0x6000
  RAM (rwx)     : ORIGIN = 0x20000000, LENGTH = 256K
}

INCLUDE t60_sections.ld
