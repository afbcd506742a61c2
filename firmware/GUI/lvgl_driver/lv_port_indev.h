/* The graphics library's input device: a keypad that never reports anything. The keys act through the
 * keyboard task and the shared state, not through the library. */
#pragma once

void lv_port_indev_init(void);
