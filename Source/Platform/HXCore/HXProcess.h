#pragma once

// The number of processors work may be spread over; at least 1.
int HXProcessGetNumProcessors();
