// English texts of the archive screens, with the same keys as archive.it.ts.
import type { archiveIt } from './archive.it';

export const archiveEn: typeof archiveIt = {};
