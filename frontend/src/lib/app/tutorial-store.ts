// The page's one tutorial store, over the API and the webview's own fetch.
import { apiRequest } from '$lib/frame/services.svelte';
import { texts } from '$lib/texts';
import { Tutorials } from './tutorials.svelte';

export const tutorials = new Tutorials({
	apiRequest,
	fetchFile: (url) => fetch(url, { cache: 'no-store' }),
	language: () => texts.locale
});
