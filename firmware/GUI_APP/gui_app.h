/* The display application. So far only what the keys need: storing the shown mode as a DIY mode. */
#pragma once
#include <stdint.h>

class GuiAppCls {
  public:
    GuiAppCls();
    /* Store ScreenStatus as DIY mode 1 (2) if it is a valid mode (1 to 18); otherwise leave it. */
    void SetFlashModeDIY1(void);
    void SetFlashModeDIY2(void);

    volatile uint32_t TaskTickCnt; /* display cycles since start */
};

extern GuiAppCls Gui;

/* An upload has started: show the upload screen. */
void DispForIAP(void);
