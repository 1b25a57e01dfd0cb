// The version endpoint: reads the player's form (buildType, gameVersion, isPre) and answers the
// release's version answer for it. A release folder may hold several answers; the first of
// these files that exists is answered:
//   version.<buildType>.pre.json   isPre=1 from builds of that build type
//   version.pre.json               isPre=1 from any build
//   version.<buildType>.json       builds of that build type
//   version.json                   every build
// With a deploy folder instead ($deploy_folder set; layout in tools/deploy/DeployLayout.h), the
// request's channel comes from routes.json by keys made of the checked buildType and isPre,
// channels/<name>.json holds that channel's answers by app version, and a channel shedding load is
// answered 503 with Retry-After: the same answers as launcher-devserver --deploy, byte for byte.
// Each file is read afresh for every request, so a packer replacing it (atomically) takes
// effect at the next request without a reload. A malformed form is answered 400 with a line
// saying what is wrong; nothing the client sends reaches a file name except a checked number.
import fs from 'fs';

const FormType = 'application/x-www-form-urlencoded';
const Fields = ['buildType', 'gameVersion', 'isPre'];

// A failure of the client's form, as opposed to one of this script or the release folder.
function formError(text) {
    const failure = new Error(text);
    failure.isFormError = true;
    return failure;
}

function decode(text) {
    try {
        return decodeURIComponent(text.replace(/\+/g, ' '));
    } catch (e) {
        throw formError('bad percent-encoding in "' + text + '"');
    }
}

function parseForm(body) {
    const form = {};
    const parts = body.split('&');
    for (let i = 0; i < parts.length; i++) {
        const part = parts[i];
        if (part === '') continue;
        const equals = part.indexOf('=');
        if (equals < 0) throw formError('"' + part + '" is not name=value');
        const name = decode(part.slice(0, equals));
        if (Fields.indexOf(name) < 0) continue;
        if (form[name] !== undefined) throw formError(name + ' is given twice');
        form[name] = decode(part.slice(equals + 1));
    }
    Fields.forEach(function (name) {
        if (form[name] === undefined) throw formError(name + ' is missing');
    });
    if (!/^(0|[1-9][0-9]{0,2})$/.test(form.buildType) || Number(form.buildType) > 255)
        throw formError('buildType "' + form.buildType + '" is not a number from 0 to 255');
    if (form.isPre !== '0' && form.isPre !== '1')
        throw formError('isPre "' + form.isPre + '" is neither 0 nor 1');
    return form;
}

function candidates(form) {
    const names = [];
    if (form.isPre === '1') names.push('version.' + form.buildType + '.pre.json', 'version.pre.json');
    names.push('version.' + form.buildType + '.json', 'version.json');
    return names;
}

// A missing answer is looked up without an exception: a thrown file error costs the script
// more than the whole rest of a request.
function readAnswer(folder, form) {
    const names = candidates(form);
    for (let i = 0; i < names.length; i++) {
        const path = folder + '/' + names[i];
        const found = fs.statSync(path, { throwIfNoEntry: false });
        if (found === undefined || !found.isFile()) continue;
        try {
            return fs.readFileSync(path, 'utf8');
        } catch (e) {
            if (e.code !== 'ENOENT') throw e;
        }
    }
    return null;
}

const ChannelName = /^[a-z0-9][a-z0-9_-]{0,31}$/;
const NoBuild = '{"retcode":1,"error":"no build for this app version"}';

// App versions compare as packages/AppVersionRange.cpp compares them: part by part at '.', two
// parts of digits by their numbers, any other two by their UTF-8 bytes, a missing part as "0".
function comparePart(a, b) {
    if (/^[0-9]*$/.test(a) && /^[0-9]*$/.test(b)) {
        a = a.replace(/^0+/, '');
        b = b.replace(/^0+/, '');
        if (a.length !== b.length) return a.length < b.length ? -1 : 1;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    return Math.sign(Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8')));
}

function compareVersions(a, b) {
    const left = a.split('.');
    const right = b.split('.');
    const length = Math.max(a === '' ? 0 : left.length, b === '' ? 0 : right.length);
    for (let i = 0; i < length; i++) {
        const order = comparePart(left[i] || '0', right[i] || '0');
        if (order !== 0) return order;
    }
    return 0;
}

// Both bounds inclusive, an empty one open.
function rangeHolds(range, version) {
    const min = (range && range.min) || '';
    const max = (range && range.max) || '';
    return (min === '' || compareVersions(version, min) >= 0) && (max === '' || compareVersions(version, max) <= 0);
}

function readJson(path) {
    const found = fs.statSync(path, { throwIfNoEntry: false });
    if (found === undefined || !found.isFile()) return null;
    return JSON.parse(fs.readFileSync(path, 'utf8'));
}

function readChannel(folder, name) {
    if (typeof name !== 'string' || !ChannelName.test(name)) return null;
    return readJson(folder + '/channels/' + name + '.json');
}

// The first channel with a file among the request's keys, then the default one.
function findChannel(folder, form) {
    const table = readJson(folder + '/routes.json') || {};
    const routes = table.routes || {};
    const keys = [];
    if (form.isPre === '1') keys.push(form.buildType + '.pre', 'pre');
    keys.push(form.buildType);
    for (let i = 0; i < keys.length; i++) {
        if (!Object.prototype.hasOwnProperty.call(routes, keys[i])) continue;
        const channel = readChannel(folder, routes[keys[i]]);
        if (channel !== null) return channel;
    }
    return readChannel(folder, table['default'] === undefined ? 'production' : table['default']);
}

function answerFromDeploy(r, folder, form) {
    let channel;
    try {
        channel = findChannel(folder, form);
    } catch (e) {
        return refuse(r, 500, "the deploy's channel files cannot be read");
    }
    if (channel === null) return refuse(r, 503, 'the deploy has no channel for this request');
    if (channel.shed) {
        r.headersOut['Retry-After'] = String(channel.shed.retryAfter);
        return refuse(r, 503, 'the version service sheds load: retry after ' + channel.shed.retryAfter + ' s');
    }
    const answers = channel.answers || [];
    let text = NoBuild;
    for (let i = 0; i < answers.length; i++) {
        if (rangeHolds(answers[i].appVersions, form.gameVersion)) {
            text = answers[i].answer;
            break;
        }
    }
    r.headersOut['Content-Type'] = 'application/json';
    r.headersOut['Cache-Control'] = 'no-store';
    r.return(200, text);
}

function refuse(r, status, text) {
    r.headersOut['Content-Type'] = 'text/plain; charset=utf-8';
    r.return(status, text + '\n');
}

function answer(r) {
    if (r.method !== 'POST') {
        r.headersOut['Allow'] = 'POST';
        return refuse(r, 405, 'the version endpoint takes a POST');
    }
    const type = (r.headersIn['Content-Type'] || '').split(';')[0].trim().toLowerCase();
    if (type !== FormType) return refuse(r, 400, 'malformed form: the body must be ' + FormType);
    let form;
    try {
        form = parseForm(r.requestText || '');
    } catch (e) {
        if (!e.isFormError) throw e;
        return refuse(r, 400, 'malformed form: ' + e.message);
    }
    const deploy = r.variables.deploy_folder;
    if (deploy) return answerFromDeploy(r, deploy, form);
    const text = readAnswer(r.variables.release_folder, form);
    if (text === null) return refuse(r, 503, 'the release has no version answer');
    r.headersOut['Content-Type'] = 'application/json';
    r.headersOut['Cache-Control'] = 'no-store';
    r.return(200, text);
}

export default { answer };
