// Italian texts of the shared pieces (failure toasts, page titles): top-level
// groups merged into it.ts.
export const uiIt = {
	failures: {
		unexpected: 'Qualcosa non ha funzionato. Riprova tra poco.'
	},
	pageTitles: {
		start: 'Quilo',
		login: 'Accedi · Quilo',
		app: 'La tua app · Quilo',
		admin: 'Console del team · Quilo',
		call: 'Quilo',
		preview: 'Anteprima dei moduli · Quilo',
		error: 'Qualcosa non ha funzionato · Quilo',
		notFound: 'Pagina non trovata · Quilo'
	}
};
