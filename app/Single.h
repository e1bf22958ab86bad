#pragma once

// One copy per user: true when this process may run. A second copy gets
// false before it creates any window, and ends with exit code 0.
bool Single();
