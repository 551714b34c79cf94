// The overlay script the review browser runs in each document of the site,
// bundled from overlay/main.ts at build time.
import overlay from 'virtual:quilo-review-overlay';

export const REVIEW_OVERLAY: string = overlay;
