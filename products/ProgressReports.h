// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

class ProductEvents;
class WorkQueue;

/** Sums a product's download and check progress and tells it when it moved enough to be
    seen: a tenth of a percent, at most every 50 ms, and always at the end. Any thread. */
class ProgressReports
{
public:
    ProgressReports (WorkQueue& queue, ProductEvents& events);

    /** Recomputes a product's download progress (and the run's downloaded bytes). */
    void downloadProgressed (product::Instance& product);

    /** The fraction of a product's files checked so far. */
    void checkProgressed (product::Instance& product, double fraction);

private:
    WorkQueue& queue;
    ProductEvents& events;
};
