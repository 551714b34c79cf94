// English texts of the app screens, with the same keys as app.it.ts.
import type { appIt } from './app.it';

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export const appEn: typeof appIt = {
	sidebar: { toggle: 'Show or hide the menu' },
	moduleStatus: {
		trial: 'Trial',
		trialUntil: (date: string) => `Trial until ${date}`
	},
	messages: {
		title: 'Requests',
		nav: 'Requests',
		lead: 'Write to the Quilo team here: each topic is a request of its own. We usually reply within one working day.',
		leadAdmin: "The client's requests and yours. When you reply, their contacts get an email.",
		unreadLabel: (n: number) => (n === 1 ? '1 request to read' : `${n} requests to read`),
		writeAbout: 'Write to Quilo about this',
		writeAboutAdmin: 'Write to the client about this',
		sent: 'Request sent.',
		show: 'Open',
		loadError: "We can't load the requests. Try again shortly.",
		empty: 'No requests yet. When you need something from the Quilo team, write to us here.',
		emptyAdmin: 'No requests with this client. You can open one yourself.',
		firstMessage: 'Open the first request',
		filters: { open: 'Open', closed: 'Closed', all: 'All' },
		newThread: 'New request',
		noneInFilter: 'No requests here.',
		pick: 'Pick a request on the left.',
		openContext: (label: string) => `Open ${label}`,
		quilo: 'Quilo',
		waiting: (n: number) =>
			n < 1
				? 'Waiting for less than an hour'
				: n === 1
					? 'Waiting for 1 working hour'
					: `Waiting for ${n} working hours`,
		waitingLabel: (n: number) => `A request has been waiting for our answer for ${n} working hours`,
		closed: 'Closed',
		back: 'All requests',
		resolve: 'Mark as resolved',
		reopen: 'Reopen',
		delete: 'Delete',
		messageCount: (n: number) => `${n} ${plural(n, 'message', 'messages')}`,
		you: 'you',
		closedNote: 'This request is closed. Replying reopens it.',
		reply: 'Reply',
		replyPlaceholder: 'Write your reply…',
		replyHint: 'The Quilo team gets a notice and replies here.',
		replyHintAdmin: "The client's contacts get an email with your reply.",
		resolved: 'Request closed.',
		reopened: 'Request reopened.',
		deleteTitle: (subject: string) => `Delete «${subject}»?`,
		deleteLead:
			'The request disappears for you and for the client. Only closed ones can be deleted.',
		deleted: 'Request deleted.',
		newTitle: 'New request',
		newLead: 'Tell us what you need: we reply here and by email.',
		newLeadAdmin: 'The client gets an email and finds the request in the app.',
		subject: 'Subject',
		subjectPlaceholder: 'What is it about?',
		about: 'About',
		aboutNone: 'No module in particular',
		body: 'Message',
		bodyPlaceholder: 'Take your time: line breaks and markdown work.',
		send: 'Send',
		attach: 'Attach',
		removeFile: 'Remove',
		saveFile: 'Save to Downloads'
	},
	todo: {
		title: 'To do for you',
		untitled: 'Untitled',
		blocking: 'blocks the work',
		all: (n: number) => `Show all (${n})`,
		fewer: 'Show fewer',
		kinds: {
			question: 'Question',
			approve: 'To approve',
			task: 'To do',
			verify: 'To check',
			answer: 'Read the answer',
			reply: 'New reply'
		}
	},
	tutorials: {
		card: (duration: string) => `A ${duration} video on how to use this module.`,
		play: 'Watch the video',
		close: 'Close',
		watch: 'See how it works',
		unseen: 'Video not watched yet',
		replay: 'Watch again',
		seek: 'Seek',
		position: (time: string, duration: string, chapter: string | null) =>
			`${time} of ${duration}${chapter ? `, chapter: ${chapter}` : ''}`,
		resume: 'Play',
		pause: 'Pause',
		mute: 'Mute',
		unmute: 'Unmute',
		volume: 'Volume',
		volumeNow: (percent: number) => `Volume ${percent}%`,
		muted: 'Muted',
		soundOn: 'Sound on',
		speed: (rate: string) => `Playback speed: ${rate}×`,
		captionsOn: 'Show subtitles',
		captionsOff: 'Hide subtitles',
		fullscreen: 'Full screen',
		exitFullscreen: 'Exit full screen',
		chapters: 'Chapters',
		chapterAt: (title: string, start: string) => `${title}, at ${start}`
	},
	profile: {
		menu: 'Profile',
		title: 'Your profile',
		lead: 'The name, phone and photo the Quilo team and your company see.',
		firstName: 'First name',
		lastName: 'Last name',
		phone: 'Phone',
		email: 'Email',
		phoneInvalid: "This number doesn't look valid for the chosen country.",
		phonePlaceholder: '333 123 4567',
		country: 'Country',
		countrySearch: 'Search a country or a prefix',
		countryNone: 'No country found',
		photoChange: 'Change photo',
		photoRemove: 'Remove photo',
		photoType: 'The photo must be a PNG, JPG or WebP.',
		save: 'Save',
		saved: 'Profile updated'
	},
	palette: {
		title: 'Go to…',
		description: 'Search for a module, a section or a page and press Enter to open it.',
		placeholder: 'Search companies, modules, actions…',
		placeholderClient: 'Search for a module…',
		empty: 'No results.',
		navigation: 'Go to',
		modules: 'Modules',
		sections: 'Module sections',
		companies: 'Companies',
		actions: 'Actions',
		inCompany: (company: string) => company,
		otherCompanies: 'Other companies',
		writeClient: 'Write to the client',
		addContact: 'Add a contact'
	},
	phoneApps: {
		menu: 'Quilo on your phone',
		title: 'Quilo on your phone',
		lead: "Scan the code with your phone's camera: the right store opens.",
		cardTitle: 'Scan and get Quilo',
		cardLead: "Open your phone's camera and scan the code: the right store opens.",
		qrAlt: 'QR code to download Quilo on your phone',
		or: 'or',
		hide: 'Hide'
	},
	claudeConnect: {
		menu: 'Quilo in Claude',
		title: 'Quilo in Claude',
		lead: 'Connect Quilo to your Claude account: you can then ask about your modules in any conversation.',
		cardTitle: 'Use Quilo in Claude',
		cardLead: 'Ask Claude about your modules, from your computer and your phone.',
		address: 'Connector address',
		copy: 'Copy the address',
		copied: 'Address copied',
		opened: "Address copied: paste it in Claude's Connectors.",
		stepOpen: 'In Claude, open Customize, then Connectors.',
		stepAdd: 'Press +, choose “Add custom connector”, name it Quilo and paste the address.',
		stepSignIn: 'Sign in with your Quilo account when Claude asks.',
		connect: 'Connect to Claude',
		hide: 'Hide'
	},
	notify: {
		setting: 'Notifications on this computer',
		settingHint: 'New replies and questions, when the app is in the background.',
		newQuestion: 'The team asked you a question',
		newReply: 'New reply from Quilo',
		fromCompany: (name: string) => `New message from ${name}`,
		openRequests: 'Open it in Requests.'
	},
	viewAs: {
		banner: (name: string) =>
			`You're seeing the app as a contact of ${name}: look only, nothing is saved.`,
		back: 'Back to admin',
		open: 'View as client'
	},
	brand: {
		export: 'Download brand.md',
		exportHint:
			"Your brand's colours, fonts and rules in one file for Claude or anyone working for you.",
		exported: 'brand.md saved in the Downloads folder.'
	},
	builder: { newSite: 'New site' },
	calls: {
		upcoming: 'Upcoming calls',
		with: (name: string) => `With ${name}`,
		join: 'Join',
		rejoinCall: 'Rejoin'
	},
	modules: {
		site_builder: {
			name: 'Website',
			description: 'Your site, built and updated with Claude on your computer.',
			cta: 'Open your sites'
		},
		site_feedback: {
			name: 'Site review',
			description: 'Mark on the site what to change: we fix it and let you know.',
			cta: 'Leave a comment'
		},
		whatsapp: {
			name: 'WhatsApp assistant',
			description: 'The assistant that answers your customers on WhatsApp, even at night.',
			cta: 'See the assistant'
		},
		telegram: {
			name: 'Telegram assistant',
			description: 'The Telegram bot for your team: questions, expenses and approvals in chat.',
			cta: 'See the bot'
		},
		quotes: {
			name: 'Quotes',
			description: "Quotes drafted with Claude from your customers' requests.",
			cta: 'Open the quotes'
		},
		mcp: {
			name: 'Connected tools',
			description: 'The services Claude can use for you, connected in one click.',
			cta: 'Connect a tool'
		},
		archivio: {
			name: 'Document archive',
			description: "Your company's documents, on your computer, found in a moment.",
			cta: 'Open the archive'
		},
		progetto: {
			name: 'Project',
			description: 'The work in progress with us: tasks, deadlines and files in one place.',
			cta: 'Follow the project'
		},
		manutenzione: {
			name: 'Maintenance',
			description: "Your site's updates, backups and checks, month by month.",
			cta: 'See the work done'
		},
		conformita: {
			name: 'Compliance',
			description: "Privacy, cookies and accessibility: what's in order and what's missing.",
			cta: 'Check the status'
		},
		analisi: {
			name: 'Analysis',
			description: 'How your company works today and where AI saves you time.',
			cta: 'Read the analysis'
		},
		automazioni: {
			name: 'Automations',
			description: 'The repetitive jobs that run by themselves, linked to your tools.',
			cta: 'See the automations'
		},
		onboarding: {
			name: 'Getting started',
			description: 'Your first steps with Quilo: what we need from you and what we do.',
			cta: 'Start here'
		},
		bandi: {
			name: 'Grants',
			description: 'The calls for grants and funding that fit your company, with their deadlines.',
			cta: 'See the grants'
		},
		contenuti: {
			name: 'Content',
			description: "Articles, posts and newsletters: the plan, the drafts and what's out.",
			cta: 'Open the plan'
		},
		fatture: {
			name: 'Invoices',
			description: 'Invoices and payments with us, always at hand.',
			cta: 'See the invoices'
		},
		brand: {
			name: 'Brand',
			description: "Your company's colours, fonts and tone, ready for whoever creates for you.",
			cta: 'Open the brand'
		}
	}
};
