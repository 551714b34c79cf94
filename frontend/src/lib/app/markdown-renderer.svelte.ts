// The Markdown renderer (and the parser under it) is fetched the first time a
// view needs it, so that screens draw their first load without it.
import type * as Markdown from './markdown';

let loaded = $state<typeof Markdown | null>(null);
let fetching = false;

/** The renderer once fetched, else null (and its fetch is started). */
export function markdownRenderer(): typeof Markdown | null {
	if (!loaded && !fetching) {
		fetching = true;
		import('./markdown').then(
			(module) => {
				loaded = module;
			},
			(error: unknown) => {
				fetching = false;
				console.error('The Markdown renderer could not be loaded', error);
			}
		);
	}
	return loaded;
}
