/* The real-time kernel: basic types, result codes and the configuration. Include this before task.h or
 * event_groups.h. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "FreeRTOSConfig.h"
#include "port.h"

#define pdFALSE ((BaseType_t)0)
#define pdTRUE ((BaseType_t)1)
#define pdPASS (pdTRUE)
#define pdFAIL (pdFALSE)
#define errCOULD_NOT_ALLOCATE_REQUIRED_MEMORY (-1)

#define portTICK_PERIOD_MS ((TickType_t)1000 / configTICK_RATE_HZ)
#define pdMS_TO_TICKS(ms) \
    ((TickType_t)(((TickType_t)(ms) * (TickType_t)configTICK_RATE_HZ) / (TickType_t)1000))

#ifndef configASSERT
#define configASSERT(x) ((void)0)
#endif
