// English texts of the builder screens, with the same keys as builder.it.ts.
import type { builderIt } from './builder.it';

export const builderEn: typeof builderIt = {};
