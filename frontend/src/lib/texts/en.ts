// English dictionary: the same keys as it.ts, typed against it.
import type { Dictionary } from './dictionary';
import { SUPPORT_EMAIL } from './support';
import { mergeGroups } from './families/merge';
import { uiEn } from './families/ui.en';
import { appEn } from './families/app.en';
import { blocksEn } from './families/blocks.en';
import { consoleEn } from './families/console.en';
import { callsEn } from './families/calls.en';
import { agentEn } from './families/agent.en';
import { claudeEn } from './families/claude.en';
import { quotesEn } from './families/quotes.en';
import { builderEn } from './families/builder.en';
import { reviewEn } from './families/review.en';
import { archiveEn } from './families/archive.en';

export const en: Dictionary = {
	common: {
		emailUpdates: "Email about what's new",
		emailUpdatesHint:
			'When we update your modules: replies, files, deadlines. One email per module.',
		weeklyDigest: 'Weekly summary',
		weeklyDigestHint:
			'On Monday, one email with the week: what we did, what waits for you, the next dates.',
		teamOnly: 'Team only',
		clientOnly: 'Client only',
		retry: 'Try again',
		cancel: 'Cancel',
		close: 'Close',
		signOut: 'Sign out',
		startOver: 'Start over',
		unsaved: 'Unsaved changes',
		clearSearch: 'Clear the search',
		language: 'Language'
	},
	frame: {
		poweredBy: 'powered by'
	},
	startup: {
		loading: 'One moment…',
		connecting: 'Connecting you…',
		offlineTitle: "We can't connect right now.",
		offlineFallback: "We can't load your account. Try again shortly.",
		stillSignedIn: "You're still signed in.",
		signInAgain: 'Sign in again',
		updateReady: (version: string) => `Version ${version} is ready.`,
		updateFailed: (message: string) => `The update failed: ${message}`,
		updateInstall: 'Update and restart',
		updateLater: 'Not now',
		updating: (version: string) => `Updating to version ${version}.`,
		downloaded: (received: number, total: number) =>
			`${received.toFixed(1)} of ${total.toFixed(1)} MB`,
		downloadStarting: 'Starting the download…'
	},
	login: {
		title: 'Sign in to your app.',
		lead: "Use your company email: we'll send you a code, no password needed.",
		signIn: 'Sign in',
		awaitingTitle: 'Finish signing in in the window that opened.',
		awaitingLead:
			"Enter your email and the code you receive. The window closes by itself when you're done."
	},
	authErrors: {
		BROWSER_OPEN_FAILED: "We can't open the sign-in page. Try again.",
		TIMEOUT: "Sign-in didn't finish. Try again whenever you're ready.",
		OAUTH_DENIED: "You cancelled sign-in. Try again whenever you're ready.",
		OAUTH_ERROR: `Sign-in was refused. Write to ${SUPPORT_EMAIL} and we'll fix it.`,
		STATE_MISMATCH:
			"The sign-in response didn't match the request, so we stopped for your security. Try again.",
		STATE_EXPIRED: 'The sign-in link has expired. Try again.',
		NONCE_MISMATCH:
			"We couldn't verify the sign-in response, so we stopped for your security. Try again.",
		CODE_EXCHANGE_FAILED: 'The sign-in link was already used or has expired. Try again.',
		CLIENT_MISCONFIGURED: `The app isn't set up correctly for sign-in. Write to ${SUPPORT_EMAIL}.`,
		NETWORK_UNAVAILABLE: "We can't connect. Check your connection and try again.",
		SHOPIFY_UNAVAILABLE: "The sign-in service isn't responding. Try again in a minute."
	},
	sessionFailures: {
		session_expired: 'Your session has expired. Sign in again.',
		network_unavailable: "We can't connect. Check your connection and try again.",
		shopify_unavailable: "The sign-in service isn't responding. Try again in a minute."
	},
	errorPage: {
		title: 'Something went wrong',
		lead: "This screen stopped working. We've already told the Quilo team: try again, or go back to the start.",
		notFoundTitle: 'Page not found',
		notFoundLead: "This page doesn't exist. Go back to the start and try from there.",
		retry: 'Try again',
		home: 'Back to the start',
		detail: 'Details for the team'
	},
	about: {
		menu: "Version and what's new",
		title: "Version and what's new",
		running: (version: string) => `You're on version ${version}.`,
		idle: 'We check by ourselves at startup; you can also look now.',
		check: 'Check for updates',
		checking: 'Looking for a new version…',
		latest: 'You have the latest version.',
		available: (version: string) => `Version ${version} is out.`,
		install: 'Install and restart',
		installing: 'Downloading the update…',
		current: 'In use',
		teamOnly: 'Team only'
	},
	app: {
		companies: 'Companies',
		home: 'Home',
		modules: 'Modules',
		groups: {
			sites: 'Web projects',
			messaging: 'Messaging',
			admin: 'Administration',
			integrations: 'Integrations',
			other: 'Other modules'
		},
		noModulesNav: 'No active modules.',
		greeting: (hour: number, name?: string | null) =>
			`${hour < 12 ? 'Good morning' : hour < 18 ? 'Good afternoon' : 'Good evening'}${name ? `, ${name}` : ''}!`,
		homeLead: (company: string) => `What shall we do for ${company} today?`,
		findModule: 'Search your modules',
		noModuleFound: 'No module with this name.',
		noModulesTitle: (company: string) => `No active modules for ${company}.`,
		noModulesLead:
			"When we activate a module for your company, you'll find it here and in the menu on the left.",
		yourModules: 'Your modules',
		modulesError: "We can't load your modules. Try again shortly.",
		comingSoon: 'This module is active: its screen arrives with the next app update.',
		noCompanyTitle: "Your account isn't linked to a company yet.",
		noCompanyLead: (email: string) =>
			`You're signed in as ${email}. Write to ${SUPPORT_EMAIL} and we'll link your account to your company.`
	},
	format: {
		toolbar: 'Formatting',
		bold: 'Bold',
		italic: 'Italic',
		list: 'List',
		link: 'Link'
	},
	// Each screen family keeps its groups in families/.
	...mergeGroups(
		uiEn,
		appEn,
		blocksEn,
		consoleEn,
		callsEn,
		agentEn,
		claudeEn,
		quotesEn,
		builderEn,
		reviewEn,
		archiveEn
	)
};
