// The review overlay as the app's build makes it: the front end's own
// bundling module (frontend/src/lib/review/overlay/bundle.ts), compiled for
// Node, so a benchmark page gets the same overlay text and virtual module.
import { importFrontendModule } from './frontend-module.mjs';

const bundle = await importFrontendModule('src/lib/review/overlay/bundle.ts');

/** The overlay script, minified, as one text. */
export const buildOverlay = () => bundle.reviewOverlayText();

/** The Vite plug-in answering "virtual:quilo-review-overlay" with the overlay. */
export const overlayPlugin = () => bundle.reviewOverlayPlugin();
