# Where the two Roboto fonts of the library come from (Debian's fonts-roboto and fonts-font-awesome) and which
# code points they hold: printable ASCII from Roboto, the charge and battery symbols from Font Awesome.
# tools/gfx_fontgen takes GFX_FONT_SOURCES after its name, size and output arguments.
set(GFX_FONT_SOURCES
  /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf 0x20-0x7E
  /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf 0xF0E7,0xF240-0xF244)
