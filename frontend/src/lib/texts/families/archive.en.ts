// English texts of the archive screens, with the same keys as archive.it.ts.
import type { archiveIt } from './archive.it';

const n = (count: number) => count.toLocaleString('en-GB');

export const archiveEn: typeof archiveIt = {
	archivio: {
		unsupported: 'For now the Archive works on Apple Silicon Macs and 64-bit Windows PCs.',
		setupTitle: 'Set up your archive',
		setupLead:
			'We download the engine that reads and indexes your documents and the model that makes them searchable: about 800 MB, once. Your documents stay on this computer.',
		setupButton: 'Download and set up the archive',
		downloadingEngine: 'Downloading the engine…',
		downloadingModel: 'Downloading the model…',
		starting: 'Starting the archive…',
		tabs: { ask: 'Questions', documents: 'Documents' },
		add: 'Add files',
		addLink: 'Add a link',
		linkLead: 'Paste the address of a web page: we read it and keep it in the archive.',
		linkInvalid: 'We need an address starting with https://',
		addTitle: 'Choose the files to add to the archive',
		empty: 'The archive is empty: add files or links to begin.',
		status: {
			queued: 'Queued',
			processing: 'Reading',
			ready: 'Ready',
			error: 'Error'
		},
		pages: (count: number) => (count === 1 ? '1 page' : `${n(count)} pages`),
		remove: 'Remove',
		added: (count: number) =>
			count === 1
				? "Document added: we're reading it."
				: `${n(count)} documents added: we're reading them.`,
		model: 'Model',
		models: {
			haiku: 'Haiku 5.5',
			sonnet: 'Sonnet 5.5',
			opus: 'Opus 5.5',
			local: 'On this computer'
		},
		modelHint: {
			haiku: 'fast, right almost always',
			sonnet: 'for more involved questions',
			opus: 'the most accurate, the slowest',
			local: 'Gemma 4, nothing leaves the computer'
		},
		placeholder: 'Ask something about your documents…',
		send: 'Send',
		stop: 'Stop',
		searching: (query: string) => `Search: ${query}`,
		listing: 'Looks at the list of documents',
		thinking: 'Claude is looking through the archive…',
		stopped: 'Question stopped.',
		revealFailed:
			"We couldn't put the real names back into the answer, so we don't show it. Ask the question again.",
		askEmpty: 'Ask a question: Claude searches your documents and answers citing the sources.',
		noDocs: 'Add a few documents before asking questions.',
		privacy:
			'Questions and the passages found go through your Claude Code; the documents stay on this computer.',
		privacyAnon:
			'We hide names, contacts and sensitive data in the passages here, before Claude; the documents stay on this computer.',
		anonymize: 'Hide personal data',
		hiddenCount: (count: number) =>
			count === 1 ? '1 item hidden from Claude' : `${n(count)} items hidden from Claude`,
		localTitle: 'Model on this computer',
		localLead:
			'With this much memory a model running here (Gemma 4) can answer, without sending anything to Claude. We download about 14 GB; keeping it on takes a lot of memory.',
		localOn: 'On: the model on this computer answers, nothing leaves the computer.',
		localTooSmall: (needed: number, has: number) =>
			`The model on this computer needs at least ${n(needed)} GB of memory; this one has ${n(has)}. Claude answers, with anonymization.`,
		localDownload: 'Download and switch on',
		localEnable: 'Switch on',
		localDisable: 'Switch off',
		localOnToast: 'Model on this computer switched on.',
		audioTitle: 'Audio and video',
		audioLead:
			'To add recordings and videos we download the program that transcribes them and its model, about 600 MB. Everything stays on this computer.',
		audioOn: 'On: you can add MP3, M4A, WAV, MP4 and MOV, we transcribe them here.',
		audioEnable: 'Download and switch on',
		audioReady: 'Audio and video switched on.',
		engineOutdated: 'This needs a newer Vavezoru engine, not available yet. Try again shortly.',
		filters: {
			search: 'Search the documents',
			kind: 'Kind',
			kinds: {
				all: 'All',
				pdf: 'PDF',
				docx: 'Word',
				text: 'Text',
				image: 'Images',
				audio: 'Audio',
				video: 'Video',
				link: 'Links'
			},
			count: (shown: number, total: number) => `${n(shown)} of ${n(total)}`,
			clear: 'Clear the filters',
			none: 'No documents match these filters.',
			tag: 'Filter by this tag'
		},
		viewer: {
			open: 'Open the document',
			openPage: 'Open the page',
			transcript: 'Transcript',
			imageText: 'Text in the image',
			nothing: 'There is nothing to show for this document.',
			failed: (error: string) => `We can't open the document: ${error}`
		},
		syncTitle: 'Sync between computers',
		syncLead:
			"Keep the same archive on the company's computers. Files go from one computer to the other encrypted, without passing through our servers, and line up when the computers are on together.",
		syncEnable: 'Switch sync on',
		syncDisable: 'Switch sync off',
		syncShared: (count: number) => `On for this computer. Documents in line: ${n(count)}.`,
		syncInvite: 'Make a code for another computer',
		syncInviteLead:
			"Paste it into the Vavezoru on the other computer, with sync on. The code opens the archive to whoever has it: keep it to the company's computers.",
		syncCopy: 'Copy',
		syncCopied: 'Code copied.',
		syncJoinLead: 'Got a code from another computer? Paste it here.',
		syncJoinPh: "Another computer's code",
		syncJoin: 'Connect',
		syncJoined: 'Computer connected: the archive is lining up.',
		termsTitle: 'Terms always hidden',
		termsLead:
			'One per line: project, product and supplier names. They add to the names, contacts and data we hide by ourselves. You and the team both see and change the list.',
		termsPh: 'Project Aurora\nBianchi Supplies Ltd',
		termsSave: 'Save the list',
		termsSaved: 'List saved.',
		termsFailed:
			"We can't load the list of terms always hidden. Until it arrives, questions and automatic tags stay on hold: without the list those terms would reach Claude.",
		newChat: 'New conversation',
		settings: 'Settings',
		removeEngine: 'Remove the engine',
		removeEngineLead:
			'Frees the space the engine and the model take. If you keep the archive, the documents stay and you find them again when you download it again.',
		keepData: 'Remove and keep the archive',
		deleteAll: 'Remove and delete everything',
		version: (version: string) => `Engine version: ${version}`
	}
};
