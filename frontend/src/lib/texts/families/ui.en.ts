// English texts of the shared pieces, with the same keys as ui.it.ts.
import type { uiIt } from './ui.it';

export const uiEn: typeof uiIt = {
	failures: {
		unexpected: "Something didn't work. Try again shortly."
	},
	pageTitles: {
		start: 'Quilo',
		login: 'Sign in · Quilo',
		app: 'Your app · Quilo',
		admin: 'Team console · Quilo',
		call: 'Quilo',
		preview: 'Module preview · Quilo',
		error: 'Something went wrong · Quilo',
		notFound: 'Page not found · Quilo'
	}
};
