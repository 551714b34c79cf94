// English texts of the builder screens, with the same keys as builder.it.ts.
import type { builderIt } from './builder.it';

const toolVerbs: Record<string, string> = {
	Read: 'Reads',
	Edit: 'Edits',
	Write: 'Writes',
	Glob: 'Finds files',
	Grep: 'Searches',
	TodoWrite: 'Plans'
};

export const builderEn: typeof builderIt = {
	builder: {
		types: {
			webflow: 'Webflow',
			tarnwick_webflow: 'Tarnwick on Webflow',
			astro: 'Astro',
			tarnwick_astro: 'Tarnwick on Astro',
			sveltekit: 'SvelteKit',
			shopify: 'Shopify',
			hono: 'Hono backend',
			void: 'Void app'
		},
		typeDescs: {
			webflow:
				"A Webflow site, built through the Webflow MCP server, custom scripts on the client's R2.",
			tarnwick_webflow:
				"A Shopify store on Webflow with Tarnwick: Tarnwick's skills and MCP server.",
			astro: "A static Astro site with Tailwind, on the client's Cloudflare.",
			tarnwick_astro: "A Shopify store on Astro with Tarnwick, on the client's Cloudflare.",
			sveltekit: "A SvelteKit site or app with Tailwind, on the client's Cloudflare.",
			shopify: "A Shopify theme, with Shopify's CLI and skills.",
			hono: "Backend only: a Hono API on the client's Cloudflare Workers, no site.",
			void: "A dashboard or business app: a Void app with Svelte, sign-in and database, on the client's Cloudflare."
		},
		chooseType:
			"What are we building? Claude creates it on this computer with Quilo's conventions for that type.",
		wizard: {
			name: 'Project name',
			namePh: 'Dorvast website',
			goal: "What it's for",
			goalPh: "Who the client is, what the site must do, who it's for."
		},
		wizardLead:
			'Name and purpose are enough: Claude asks you the rest (Figma, references, store…).',
		create: 'Create the project',
		createHint:
			'The folder is created in ~/Quilo and Claude starts with the questions on the requirements.',
		back: 'Back',
		yes: 'Yes',
		no: 'No',
		tabs: { build: 'Build', iterate: 'Iterate', deploy: 'Deploy', scripts: 'Scripts' },
		labels: {
			build: 'the build',
			deploy: 'publishing',
			github: 'saving to GitHub',
			script: 'the script',
			iterate: 'the Iterate notes'
		},
		working: (label: string) => `Claude is working: ${label}…`,
		doneNoResult: 'Claude is done, without leaving a result to show.',
		askTitle: 'Claude needs a few answers',
		askLead: 'Answer and Claude carries on where it was, in the same session.',
		askSend: 'Answer and continue',
		continuePh: 'Ask Claude to change or add something…',
		continueBuild: 'Continue the build',
		send: 'Send',
		status: { done: 'Done', partial: 'Partly', failed: 'Failed' },
		decisions: 'Choices Claude made',
		next: 'To do',
		trash: 'Move to Trash',
		trashTitle: (name: string) => `Move «${name}» to the Trash?`,
		trashLead:
			"The project's folder goes to the computer's Trash: you can get it back from there until you empty it. The GitHub repository and the published site stay as they are.",
		preview: {
			title: 'Local preview',
			off: 'Off: start it to see the site and use Iterate.',
			installing: 'Installing the dependencies…',
			starting: 'Starting the dev server…',
			start: 'Start',
			log: 'Server output'
		},
		iterate: {
			lead: "Open the site (the local preview or the published one) with the bar at the bottom and mark what's wrong: the notes stay in the project and your Claude fixes them.",
			empty: 'No notes yet. Open the site and press Report.'
		},
		lastUrl: 'Last address',
		deploy: {
			webflow: {
				title: 'Publish on Webflow',
				lead: 'Claude checks the site and publishes it on all its domains, through the Webflow MCP server.',
				action: 'Publish on Webflow'
			},
			shopify: {
				title: 'Publish on Shopify',
				lead: "First the theme is uploaded unpublished, to preview it; then, if it's right, it's published.",
				action: 'Upload as unpublished theme',
				publish: 'Publish the theme',
				confirmTitle: 'Publish the theme?',
				confirmLead: "It becomes the store's theme, visible to every customer."
			},
			cloudflare: {
				title: 'Publish on Cloudflare',
				lead: "On the client's Cloudflare account, with wrangler: the first time it asks to sign in in the Terminal.",
				action: 'Publish on Cloudflare'
			},
			void: {
				title: 'Publish on Cloudflare',
				lead: "On the client's Cloudflare account, with void deploy: build, database and publishing together. The first time it asks to connect the account in the Terminal.",
				action: 'Publish on Cloudflare'
			}
		},
		github: {
			title: 'GitHub',
			lead: "The project lives in a private repository, on this computer's GitHub account (gh).",
			create: 'Create the private repository',
			save: 'Save the changes to GitHub'
		},
		scripts: {
			lead: "Custom scripts and CSS aren't pasted into the site: they go on the client's R2 and the site loads them with a tag.",
			bucket: "Client's R2 bucket",
			publicUrl: "The bucket's public address",
			requestPh:
				'What should the script do? For example: an animated counter when the numbers section scrolls into view.',
			create: 'Create the script',
			copy: 'Copy the tag',
			empty: 'No scripts yet.'
		}
	},
	claude: {
		tool: (tool: string, target: string) => `${toolVerbs[tool] ?? tool} ${target}`.trim()
	}
};
