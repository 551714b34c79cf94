// Italian texts of the builder screens: top-level groups merged into it.ts.
// The builder's `newSite` and `sites` come with the customer app and the console;
// `claude.stopped` and `claude.failed` with the review screens.
const toolVerbs: Record<string, string> = {
	Read: 'Legge',
	Edit: 'Modifica',
	Write: 'Scrive',
	Glob: 'Cerca file',
	Grep: 'Cerca',
	TodoWrite: 'Pianifica'
};

export const builderIt = {
	builder: {
		types: {
			webflow: 'Webflow',
			tarnwick_webflow: 'Tarnwick su Webflow',
			astro: 'Astro',
			tarnwick_astro: 'Tarnwick su Astro',
			sveltekit: 'SvelteKit',
			shopify: 'Shopify',
			hono: 'Backend con Hono',
			void: 'App Void'
		},
		typeDescs: {
			webflow:
				"Un sito Webflow, costruito con il server MCP di Webflow, script custom sull'R2 del cliente.",
			tarnwick_webflow:
				'Un negozio Shopify su Webflow con Tarnwick: skill e server MCP di Tarnwick.',
			astro: 'Un sito Astro statico con Tailwind, sul Cloudflare del cliente.',
			tarnwick_astro: 'Un negozio Shopify su Astro con Tarnwick, sul Cloudflare del cliente.',
			sveltekit: "Un sito o un'app SvelteKit con Tailwind, sul Cloudflare del cliente.",
			shopify: 'Un tema Shopify, con il CLI e le skill di Shopify.',
			hono: "Solo backend: un'API Hono su Cloudflare Workers del cliente, niente sito.",
			void: 'Una dashboard o un gestionale: app Void con Svelte, login e database, sul Cloudflare del cliente.'
		},
		chooseType:
			'Che sito costruiamo? Claude lo crea su questo computer con le convenzioni Quilo per quel tipo.',
		wizard: {
			name: 'Nome del progetto',
			namePh: 'Sito Dorvast',
			goal: 'A cosa serve',
			goalPh: 'Chi è il cliente, cosa deve fare il sito, per chi è.'
		},
		wizardLead:
			'Bastano nome e scopo: il resto (Figma, riferimenti, negozio…) te lo chiede Claude.',
		create: 'Crea il progetto',
		createHint: 'Si crea la cartella in ~/Quilo e parte Claude con le domande sui requisiti.',
		back: 'Indietro',
		yes: 'Sì',
		no: 'No',
		tabs: { build: 'Build', iterate: 'Iterate', deploy: 'Deploy', scripts: 'Scripts' },
		labels: {
			build: 'il build',
			deploy: 'la pubblicazione',
			github: 'il salvataggio su GitHub',
			script: 'lo script',
			iterate: 'le note di Iterate'
		} as Record<string, string>,
		working: (label: string) => `Claude sta lavorando: ${label}…`,
		doneNoResult: 'Claude ha finito, senza lasciare un risultato da mostrare.',
		askTitle: 'Claude ha bisogno di qualche risposta',
		askLead: "Rispondi e Claude continua da dov'era, nella stessa sessione.",
		askSend: 'Rispondi e continua',
		continuePh: 'Chiedi a Claude di cambiare o aggiungere qualcosa…',
		continueBuild: 'Continua il build',
		send: 'Invia',
		status: { done: 'Fatto', partial: 'In parte', failed: 'Non riuscito' },
		decisions: 'Scelte prese da Claude',
		next: 'Da fare',
		trash: 'Sposta nel Cestino',
		trashTitle: (name: string) => `Spostare «${name}» nel Cestino?`,
		trashLead:
			'La cartella del progetto va nel Cestino del computer: la recuperi da lì finché non lo svuoti. Il repository su GitHub e il sito pubblicato restano come sono.',
		preview: {
			title: 'Anteprima locale',
			off: 'Spenta: avviala per vedere il sito e fare Iterate.',
			installing: 'Installo le dipendenze…',
			starting: 'Avvio il server di sviluppo…',
			start: 'Avvia',
			log: 'Output del server'
		},
		iterate: {
			lead: "Apri il sito (l'anteprima locale o quello pubblicato) con la barra in basso e segna cosa non va: le note restano nel progetto e le sistema il tuo Claude.",
			empty: 'Ancora nessuna nota. Apri il sito e premi Segnala.'
		},
		lastUrl: 'Ultimo indirizzo',
		deploy: {
			webflow: {
				title: 'Pubblica su Webflow',
				lead: 'Claude controlla il sito e lo pubblica su tutti i suoi domini, con il server MCP di Webflow.',
				action: 'Pubblica su Webflow'
			},
			shopify: {
				title: 'Pubblica su Shopify',
				lead: 'Prima il tema si carica come non pubblicato, per vederlo in anteprima; poi, se va bene, si pubblica.',
				action: 'Carica come tema non pubblicato',
				publish: 'Pubblica il tema',
				confirmTitle: 'Pubblicare il tema?',
				confirmLead: 'Diventa il tema del negozio, visibile a tutti i clienti.'
			},
			cloudflare: {
				title: 'Pubblica su Cloudflare',
				lead: "Sull'account Cloudflare del cliente, con wrangler: la prima volta chiede l'accesso nel Terminale.",
				action: 'Pubblica su Cloudflare'
			},
			void: {
				title: 'Pubblica su Cloudflare',
				lead: "Sull'account Cloudflare del cliente, con void deploy: build, database e pubblicazione insieme. La prima volta chiede di collegare l'account nel Terminale.",
				action: 'Pubblica su Cloudflare'
			}
		},
		github: {
			title: 'GitHub',
			lead: "Il progetto vive in un repository privato, sull'account GitHub di questo computer (gh).",
			create: 'Crea il repository privato',
			save: 'Salva le modifiche su GitHub'
		},
		scripts: {
			lead: "Gli script e i CSS custom non si incollano nel sito: vanno sull'R2 del cliente e il sito li carica con un tag.",
			bucket: 'Bucket R2 del cliente',
			publicUrl: 'Indirizzo pubblico del bucket',
			requestPh:
				'Cosa deve fare lo script? Per esempio: un contatore animato quando la sezione numeri entra nello schermo.',
			create: 'Crea lo script',
			copy: 'Copia il tag',
			empty: 'Ancora nessuno script.'
		}
	},
	claude: {
		tool: (tool: string, target: string) => `${toolVerbs[tool] ?? tool} ${target}`.trim()
	}
};
