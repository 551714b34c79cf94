// English texts of the review screens, with the same keys as review.it.ts.
import type { reviewIt } from './review.it';

const n = (count: number) => count.toLocaleString('en-GB');

export const reviewEn: typeof reviewIt = {
	feedback: {
		byTeam: 'By the team',
		filters: { open: 'To look at', answered: 'Answered', closed: 'Closed' },
		statuses: { open: 'Open', resolved: 'Resolved', rejected: 'Not taken', closed: 'Closed' },
		openSite: 'Open the site and report',
		reviewing: 'Review open in the browser',
		stop: 'Close the review',
		otherUrl: 'Or type the address',
		reportOnSite: 'Report on the site',
		steps: ['Open the site', "Click what's wrong", 'Write the note'],
		otherAddress: 'Another address',
		noSites: 'No site set: type the address to review.',
		howTo:
			"The site opens in your browser with a bar at the bottom: press Report, click what's wrong and write the note.",
		empty: 'No reports here.',
		showOnSite: 'Show on the site',
		reply: 'Reply',
		replyPh: 'Write an answer…',
		resolve: 'Resolved',
		reject: 'Not taken',
		closeNote: 'Close',
		reopen: 'Reopen',
		verify: 'Verified',
		addImage: 'Image',
		removeImage: 'Remove the image',
		afterFix: 'After the fix',
		tooManyImages: 'Four images at most per reply.',
		badImage: 'Use a PNG or JPEG image up to 8 MB.',
		imageFailed: "Reply sent, but an image didn't go through.",
		reopenPh: "Say what's still wrong…",
		page: 'Page',
		errors: (count: number) =>
			count === 1 ? '1 error on the page' : `${n(count)} errors on the page`,
		failed: (count: number) => (count === 1 ? '1 failed request' : `${n(count)} failed requests`),
		write: 'Write a report',
		writeLead:
			"For what isn't in one spot of the site: copy to change, an idea, a general problem.",
		writePh: "What's wrong, or what would you change?",
		typeLabel: 'Type',
		types: { design: 'Design', behaviour: 'Behaviour', other: 'Other' },
		severityLabel: 'Urgency',
		severity: { low: 'Low', medium: 'Medium', high: 'Urgent' },
		pageOptional: "Page, if it's about one (optional)",
		send: 'Send',
		general: 'General',
		ended: 'The review was closed.',
		slow: 'The page takes too long to load.',
		notSaved: 'Report not saved: '
	},
	claude: {
		noFolderOverlay: "Choose the site's folder in the app first: Reports › Claude on the site.",
		noWebflowMcp: 'Claude Code has no Webflow MCP server connected: connect it and try again.',
		busy: 'Claude is already working: wait for it to finish.',
		pick: 'Hand it to Claude',
		teamAnswer: 'Claude tells you',
		proposal: "Claude's proposal",
		outcomes: { fixed: 'Fixed', not_fixed: 'Not to fix', question: 'Needs information' },
		confidence: { high: 'sure', medium: 'fairly sure', low: 'unsure' },
		cause: 'Cause',
		markResolved: 'Mark resolved',
		useAnswer: 'Use as reply',
		title: 'Claude on the site',
		noPlatform:
			"Set the site type in the module's settings («Your site» block): for now it's treated as a code site.",
		noFolder: "Choose the site's folder on this computer: Claude works there.",
		pickFolder: 'Choose the folder',
		changeFolder: 'Change',
		mcpNames: { webflow: 'Webflow', tarnwick: 'Tarnwick', shopify: 'Shopify', figma: 'Figma' },
		mcpChecking: (name: string) => `Looking for the ${name} MCP server in Claude Code…`,
		mcpVia: (name: string, server: string) => `${name}: Claude uses the «${server}» MCP server.`,
		mcpMissing: (name: string) =>
			`Claude Code has no ${name} MCP server: without it Claude can't work on this site. Connect it, then check again.`,
		mcpOptional: (name: string) =>
			`No ${name} MCP server in Claude Code: Claude works anyway, with fewer tools.`,
		skillsChecking: 'Checking the skills in Claude Code…',
		skillsOk: (plugin: string) => `Skills installed (${plugin}).`,
		skillsMissing: (plugin: string) =>
			`The skills are missing (${plugin}): install them in the Terminal with claude plugin install ${plugin}, then check again.`,
		recheck: 'Check again',
		preparing: 'Preparing the reports for Claude…',
		working: (count: number) =>
			count === 1 ? 'Claude is working on 1 report…' : `Claude is working on ${n(count)} reports…`,
		stopped: 'Stopped. The changes already made stay in the folder.',
		done: (answers: number, sent: number) =>
			`Claude is done: ${n(answers)} answers out of ${n(sent)}. Check the changes in the repository before publishing.`,
		failed: (error: string) => `Claude stopped with an error. ${error}`,
		cost: (amount: number) =>
			amount.toLocaleString('en-GB', { style: 'currency', currency: 'USD' }),
		toolNames: {
			Read: 'Reads',
			Edit: 'Edits',
			Write: 'Writes',
			Glob: 'Finds files',
			Grep: 'Searches',
			TodoWrite: 'Plans'
		} as Record<string, string>,
		steeringPh: 'One instruction for Claude, if needed (optional)',
		start: (count: number) =>
			count === 1 ? 'Hand 1 report to Claude' : `Hand ${n(count)} reports to Claude`,
		hint: 'Claude fixes the code in the folder and drafts an answer for each report: you check it before sending. No commits, no publishing.'
	}
};
