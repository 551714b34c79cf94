// Every route is rendered in the webview only and prebuilt as a static page.
export const ssr = false;
export const prerender = true;
