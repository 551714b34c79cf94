import { texts } from '$lib/texts';

// Every route is rendered in the webview only and prebuilt as a static page.
export const ssr = false;
export const prerender = true;

// The texts of the frame, start page and sign-in, in the current language,
// are there before the first drawing.
export const load = () => texts.ready();
