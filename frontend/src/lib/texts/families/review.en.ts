// English texts of the review screens, with the same keys as review.it.ts.
import type { reviewIt } from './review.it';

export const reviewEn: typeof reviewIt = {};
