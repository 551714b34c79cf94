// English texts of the blocks screens, with the same keys as blocks.it.ts.
import type { blocksIt } from './blocks.it';

export const blocksEn: typeof blocksIt = {};
