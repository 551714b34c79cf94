// The overlay's own words: it runs inside the customer's site, apart from the app.
export const T = {
	it: {
		title: 'Segnalazioni',
		add: 'Segnala',
		cancel: 'Annulla',
		notes: 'Note',
		hide: 'Nascondi',
		hideTitle: 'Nascondi la barra',
		hint: "Clicca cosa non va, o trascina su un'area",
		whole: 'Tutta la pagina',
		newNote: 'Nuova nota',
		placeholder: 'Cosa non va, e cosa ti aspettavi',
		kind: 'Tipo',
		design: 'Grafica',
		behaviour: 'Funzionamento',
		other: 'Altro',
		severity: 'Urgenza',
		low: 'Bassa',
		medium: 'Media',
		high: 'Urgente',
		send: 'Invia',
		sent: 'Nota inviata a Quilo',
		notSaved: 'Nota non salvata: ',
		noAnswer: "L'app non ha risposto."
	},
	en: {
		title: 'Reports',
		add: 'Report',
		cancel: 'Cancel',
		notes: 'Notes',
		hide: 'Hide',
		hideTitle: 'Hide the bar',
		hint: "Click what's wrong, or drag over an area",
		whole: 'Whole page',
		newNote: 'New note',
		placeholder: "What's wrong, and what you expected instead",
		kind: 'Kind',
		design: 'Design',
		behaviour: 'Behaviour',
		other: 'Other',
		severity: 'Urgency',
		low: 'Low',
		medium: 'Medium',
		high: 'Urgent',
		send: 'Send',
		sent: 'Note sent to Quilo',
		notSaved: 'Note not saved: ',
		noAnswer: "The app didn't answer."
	}
} as const;

export type Words = { [K in keyof (typeof T)['it']]: string };
