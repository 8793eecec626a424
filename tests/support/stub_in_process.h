// What start-up prepares, made in the test process: the buffers, the catalogue, the message
// buffer and the meter class, without a self-extractor file.
#pragma once

void PrepareStubInProcess();
