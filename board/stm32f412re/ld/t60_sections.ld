/* Output sections of every image; the including script defines the regions FLASH_LO (below the product
 * information block), FLASH (from the block on) and RAM.
 *
 * The link runs with --enable-non-contiguous-regions: a code section that no longer fits into .text_lo goes on
 * into .text, so the flash below the block is used and nothing is lost above it. */
ENTRY(Reset_Handler)

/* Main stack: start-up, main before the scheduler, and every interrupt afterwards. It sits at the bottom of
 * RAM, so an overflow runs into unmapped memory and faults instead of overwriting data silently. */
__stack_size = DEFINED(__stack_size) ? __stack_size : 0x1000;

SECTIONS
{
  .isr_vector :
  {
    KEEP(*(.isr_vector))
  } > FLASH_LO

  /* Code only: constants include merged string sections, whose size the linker only knows after merging, and
   * which therefore cannot move on to the next region. */
  .text_lo :
  {
    . = ALIGN(4);
    *(.text .text.*)
    . = ALIGN(4);
  } > FLASH_LO

  /* The product information block: fixed address, fixed layout, kept even though no code refers to it. */
  .product_info ORIGIN(FLASH) :
  {
    KEEP(*(.product_info))
    KEEP(*(SORT_BY_NAME(.product_info.*)))
  } > FLASH

  .text :
  {
    . = ALIGN(4);
    *(.text .text.*)
    *(.glue_7)
    *(.glue_7t)
    *(.eh_frame)
    KEEP(*(.init))
    KEEP(*(.fini))
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.extab :
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } > FLASH

  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  .preinit_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__preinit_array_start = .);
    KEEP(*(.preinit_array*))
    PROVIDE_HIDDEN(__preinit_array_end = .);
  } > FLASH

  .init_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__init_array_start = .);
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array*))
    PROVIDE_HIDDEN(__init_array_end = .);
  } > FLASH

  .fini_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__fini_array_start = .);
    KEEP(*(SORT(.fini_array.*)))
    KEEP(*(.fini_array*))
    PROVIDE_HIDDEN(__fini_array_end = .);
  } > FLASH

  .stack (NOLOAD) :
  {
    _sstack = .;
    . = . + __stack_size;
    . = ALIGN(8);
    _estack = .;
  } > RAM

  /* Initialised data: runs in RAM, loaded from flash by the reset handler. */
  _sidata = LOADADDR(.data);
  .data :
  {
    . = ALIGN(4);
    _sdata = .;
    *(.data .data.*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT> FLASH

  .bss (NOLOAD) :
  {
    . = ALIGN(4);
    _sbss = .;
    __bss_start__ = _sbss;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
    __bss_end__ = _ebss;
  } > RAM

  /* The C library's heap: everything from the end of the data to the end of RAM. */
  . = ALIGN(8);
  PROVIDE(end = .);
  _heap_start = .;
  _heap_end = ORIGIN(RAM) + LENGTH(RAM);

  .ARM.attributes 0 : { *(.ARM.attributes) }
}

ASSERT(SIZEOF(.product_info) == 0 || ADDR(.product_info) == 0x08006000,
       "the product information block must start at 0x08006000")
ASSERT(ADDR(.isr_vector) == ORIGIN(FLASH_LO), "the vector table must start the image")
