// Counts every operator new of the process, for allocation budgets.
#pragma once

long heapAllocations();
