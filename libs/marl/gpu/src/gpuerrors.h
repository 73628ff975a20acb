// Lets the toolkit's GPU error check (QCgCheckErrors) read the errors and
// listings of the gpu platform layer. Registering twice is harmless.
#pragma once

void marlRegisterGpuErrorSource();
